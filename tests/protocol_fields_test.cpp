// The pieces of protocol/ that every telegram shares: name fields, resource
// names and the status byte's messages.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/driver_codes.h"
#include "protocol/name_field.h"
#include "protocol/resource_name.h"
#include "protocol/status_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(NameField, WriterKeepsTheZeroByteReaderStopsAtItOrTheEnd) {
  struct Case {
    std::size_t size;
    std::string name;
    wire::NameEnd end;
    std::string written;  // the characters that land in the field
  };
  const Case cases[] = {
      {20, "Demo.rxe", wire::NameEnd::kZeroByte, "Demo.rxe"},
      {20, "FifteenLetters!.rxe", wire::NameEnd::kZeroByte, "FifteenLetters!.rxe"},     // 19: fits
      {20, "SixteenLetters!!.rxe", wire::NameEnd::kZeroByte, "SixteenLetters!!.rx"},    // 20: cut to 19
      {16, "SIXTEEN-LETTERS!", wire::NameEnd::kZeroByte, "SIXTEEN-LETTERS"},            // SET BRICK NAME
      {15, "FIFTEEN-LETTERS", wire::NameEnd::kMayFill, "FIFTEEN-LETTERS"},              // GET DEVICE INFO
      {15, "SIXTEEN-LETTERS!", wire::NameEnd::kMayFill, "SIXTEEN-LETTERS"},
  };
  for (const Case& c : cases) {
    Bytes field(c.size, 0xEE);
    wire::put_name(field.data(), field.size(), c.name, c.end);
    Bytes expected(c.written.begin(), c.written.end());
    expected.resize(c.size, 0);
    EXPECT_EQ(field, expected) << c.name;
    EXPECT_EQ(wire::get_name(field.data(), field.size()), c.written) << c.name;
  }
  // A reader never runs past its field, zero byte or not.
  const Bytes full(20, 'A');
  EXPECT_EQ(wire::get_name(full.data(), full.size()), std::string(20, 'A'));
  const Bytes early = {'a', '.', 'b', 0, 'x', 'y'};
  EXPECT_EQ(wire::get_name(early.data(), early.size()), "a.b");
}

TEST(ResourceName, BuildsAndParsesPrefixNameAndPlace) {
  struct Case {
    std::string text;
    wire::ResourceName parsed;
  };
  const Case cases[] = {
      {"USB::NXT::1:5", {"USB", "NXT", "1:5"}},
      {"BT::Rover::00:16:53:0A:0B:0C", {"BT", "Rover", "00:16:53:0A:0B:0C"}},
      {"BT::NXT::::1:5000", {"BT", "NXT", "::1:5000"}},  // tcp:[::1]:5000
      {"SIM::NXT::0", {"SIM", "NXT", "0"}},
      {"NXT", {"", "NXT", ""}},                            // no second field: the whole text
  };
  for (const Case& c : cases) {
    const wire::ResourceName parsed = wire::parse_resource_name(c.text);
    EXPECT_EQ(parsed.prefix, c.parsed.prefix) << c.text;
    EXPECT_EQ(parsed.name, c.parsed.name) << c.text;
    EXPECT_EQ(parsed.place, c.parsed.place) << c.text;
    if (!c.parsed.prefix.empty()) {
      EXPECT_EQ(wire::build_resource_name(c.parsed.prefix, c.parsed.name, c.parsed.place), c.text);
    }
  }
}

// Every status byte the protocol lists, with its published meaning.
TEST(StatusMessages, EachBrickStatusHasItsOwnMessage) {
  const std::pair<uint8_t, const char*> listed[] = {
      {0x20, "pending communication transaction in progress"}, {0x40, "mailbox queue empty"},
      {0xBD, "request failed"}, {0xBE, "unknown command opcode"}, {0xBF, "insane packet"},
      {0xC0, "data out of range"}, {0xDD, "communication bus error"},
      {0xDE, "no free memory in communication buffer"}, {0xDF, "channel not valid"},
      {0xE0, "channel not configured or busy"}, {0xEC, "no active program"}, {0xED, "illegal size"},
      {0xEE, "illegal mailbox queue id"}, {0xEF, "invalid field of a structure"},
      {0xF0, "bad input or output specified"}, {0xFB, "insufficient memory"}, {0xFF, "bad arguments"},
      {0x81, "no more handles"}, {0x82, "no space"}, {0x83, "no more files"}, {0x84, "end of file expected"},
      {0x85, "end of file"}, {0x86, "not a linear file"}, {0x87, "file not found"},
      {0x88, "handle already closed"}, {0x89, "no linear space"}, {0x8A, "undefined error"},
      {0x8B, "file is busy"}, {0x8C, "no write buffers"}, {0x8D, "append not possible"}, {0x8E, "file is full"},
      {0x8F, "file exists"}, {0x90, "module not found"}, {0x91, "out of boundary"},
      {0x92, "illegal file name"}, {0x93, "illegal handle"},
  };
  std::set<std::string> seen;
  for (const auto& [status, message] : listed) {
    EXPECT_STREQ(wire::status_message(status), message) << int(status);
    // The driver's failure code for the status reads the same.
    EXPECT_STREQ(brickdrv::driver_code_message(brickdrv::brick_status_code(status)), message) << int(status);
    seen.insert(message);
  }
  EXPECT_EQ(seen.size(), std::size(listed));
  // A byte no brick is known to send keeps the general message.
  EXPECT_STREQ(brickdrv::driver_code_message(brickdrv::brick_status_code(0x55)), "the brick reported an error");
}

}  // namespace
