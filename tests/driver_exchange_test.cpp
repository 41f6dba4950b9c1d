// The driver's side of one direct command: the type byte it adds, the reply
// byte it strips, and the failure it records for every reply that is not the
// one asked for. The caller's buffer is never written past its length.
#include <gtest/gtest.h>

#include "link/direct_transport.h"
#include "support/recording_transport.h"

using Bytes = std::vector<uint8_t>;

// GoogleTest builds a new fixture object for each test, so the scripted replies and the list of
// sent telegrams start afresh and the counts and sent.back() below refer to this test's own
// traffic.
struct DriverExchange : testing::Test, testing_support::RecordedLink {};

// A reply flag of 1 must put type byte 0x00 on the wire, a flag of 0 the byte 0x80. The return
// value differs as well: with a reply it counts the bytes stored in the buffer (4), without one
// the command bytes taken, not counting the type byte (1).
TEST_F(DriverExchange, TypeByteComesFromTheReplyFlagAndTheReplyByteIsStripped) {
  // Five bytes on the wire: type, echoed opcode, status, then 0x1E2C = 7724 with the low byte
  // first. Without the type byte, four are left, which exactly fills the buffer.
  script->replies.push_back({0x02, 0x0B, 0x00, 0x2C, 0x1E});
  const uint8_t battery[] = {0x0B};
  uint8_t reply[4];
  EXPECT_EQ(link_send(link, 1, battery, 1, reply, 4), 4u);
  EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0x0B, 0x00, 0x2C, 0x1E}));  // starts at the echo, not 0x02
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x0B}));

  EXPECT_EQ(link_send(link, 0, battery, 1, nullptr, 0), 1u);
  EXPECT_EQ(script->sent.back(), (Bytes{0x80, 0x0B}));
  EXPECT_TRUE(status_ok(link.status));
}

TEST_F(DriverExchange, ANoReplyCommandNeverTouchesAReplyBuffer) {
  script->replies.push_back({0x02, 0x0B, 0x00, 0x2C, 0x1E});  // a stray answer is not read
  const uint8_t battery[] = {0x0B};
  uint8_t reply[4] = {0x01, 0x01, 0x01, 0x01};
  // The buffer pointer is valid but its length is 0. The fill must survive, and the queued answer
  // must still be in the script afterwards, which shows that nothing was received for this
  // command.
  link_send(link, 0, battery, 1, reply, 0);
  EXPECT_EQ(Bytes(reply, reply + 4), Bytes(4, 0x01));
  EXPECT_EQ(script->replies.size(), 1u);
}

struct FailureCase {
  const char* what;
  std::vector<Bytes> replies;  // what the brick answers, type byte first
  int32_t code;
  Bytes buffer_after;          // the 4-byte reply buffer (0x01 fill) after the send
};

// GoogleTest finds this overload through the argument's type and uses it to name the case in a
// failure message instead of dumping the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class DriverFailureTest : public ::testing::TestWithParam<FailureCase>, public testing_support::RecordedLink {};

TEST_P(DriverFailureTest, EachBadReplyIsANegativeCodeAndNoOverrun) {
  const FailureCase& c = GetParam();
  for (const Bytes& r : c.replies) script->replies.push_back(r);
  const uint8_t battery[] = {0x0B};
  // Both members are byte arrays, so there is no padding between them: a fifth byte written to
  // reply would land in guard[0] and change its 0xEE.
  struct {
    uint8_t reply[4];
    uint8_t guard[64];
  } buffer;
  // The fill makes stored bytes tell apart from untouched ones, so buffer_after can show how far a
  // failed reply got.
  std::memset(buffer.reply, 0x01, sizeof buffer.reply);
  std::memset(buffer.guard, 0xEE, sizeof buffer.guard);

  // A failure returns 0 even when part of the reply was stored, so callers cannot use the return
  // value to learn how many bytes in the buffer are new.
  EXPECT_EQ(link_send(link, 1, battery, 1, buffer.reply, 4), 0u) << c.what;
  EXPECT_EQ(link.status.code, c.code) << c.what;
  EXPECT_TRUE(status_fatal(link.status));
  EXPECT_STREQ(link.status.file_name, "") << "a failure carries no source place";
  EXPECT_EQ(Bytes(buffer.reply, buffer.reply + 4), c.buffer_after) << c.what;
  EXPECT_EQ(Bytes(buffer.guard, buffer.guard + 64), Bytes(64, 0xEE)) << c.what;
}

// Four bytes are asked for, so a full reply has five with its type byte. 02 0B 00 2C brings only
// three behind the type, and the last buffer byte stays 0x01; the eight-byte reply stores its
// first four and drops 55 66 77. In the case with five replies the last one would match, yet the
// result is kWrongOpcode: the driver gives up on strangers before it reaches it. {} means that no
// reply comes, while {Bytes{}} is one reply of length zero, and the two have different codes.
INSTANTIATE_TEST_SUITE_P(
    Replies, DriverFailureTest,
    ::testing::Values(
        FailureCase{"no reply at all", {}, brickdrv::kTimeout, Bytes(4, 0x01)},
        FailureCase{"an answer to another command", {{0x02, 0x07, 0x00, 0x2C, 0x1E}}, brickdrv::kWrongOpcode,
                    Bytes(4, 0x01)},
        FailureCase{"answers to other commands only",
                    {{0x02, 0x07, 0x00, 0x00}, {0x02, 0x06, 0x00, 0x00}, {0x02, 0x05, 0x00, 0x00},
                     {0x02, 0x04, 0x00, 0x00}, {0x02, 0x0B, 0x00, 0x2C, 0x1E}},
                    brickdrv::kWrongOpcode, Bytes(4, 0x01)},
        FailureCase{"a reply of two bytes", {{0x02, 0x0B}}, brickdrv::kShortReply, Bytes(4, 0x01)},
        FailureCase{"a reply shorter than asked", {{0x02, 0x0B, 0x00, 0x2C}}, brickdrv::kShortReply,
                    Bytes{0x0B, 0x00, 0x2C, 0x01}},
        FailureCase{"a reply longer than the buffer",
                    {Bytes{0x02, 0x0B, 0x00, 0x2C, 0x1E, 0x55, 0x66, 0x77}}, brickdrv::kReplyTooLong,
                    Bytes{0x0B, 0x00, 0x2C, 0x1E}},
        FailureCase{"a command telegram instead of a reply", {{0x00, 0x0B, 0x00, 0x2C, 0x1E}},
                    brickdrv::kMalformedReply, Bytes(4, 0x01)},
        FailureCase{"an empty telegram", {Bytes{}}, brickdrv::kMalformedReply, Bytes(4, 0x01)}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The first reply echoes 0x07 and the command was 0x0B, so it is passed over within the same call;
// its 0x99 bytes must not show up in the buffer, and skipping it leaves no failure in the status.
TEST_F(DriverExchange, ALateReplyIsSkippedForTheOneThatEchoesOurOpcode) {
  script->replies.push_back({0x02, 0x07, 0x00, 0x99, 0x99});
  script->replies.push_back({0x02, 0x0B, 0x00, 0x2C, 0x1E});
  const uint8_t battery[] = {0x0B};
  uint8_t reply[4];
  EXPECT_EQ(link_send(link, 1, battery, 1, reply, 4), 4u);
  EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0x0B, 0x00, 0x2C, 0x1E}));
  EXPECT_TRUE(status_ok(link.status));
}

TEST_F(DriverExchange, CommandsThatNoTelegramCanCarryAreRefusedUnsent) {
  uint8_t big[64] = {0x09};
  EXPECT_EQ(link_send(link, 0, big, 64, nullptr, 0), 0u);  // 64 + type byte > 64
  EXPECT_EQ(link.status.code, brickdrv::kCommandTooLong);
  // This is the longest command that fits: 63 bytes and the type byte make 64. It is also the only
  // call here that gets as far as the transport, hence the single entry in sent at the end.
  EXPECT_EQ(link_send(link, 0, big, 63, nullptr, 0), 63u);
  EXPECT_TRUE(status_ok(link.status));
  // An empty command has no opcode, and a null pointer with a length has nothing to read. Both end
  // as kBadArgument, replacing the success recorded just before.
  EXPECT_EQ(link_send(link, 0, big, 0, nullptr, 0), 0u);
  EXPECT_EQ(link.status.code, brickdrv::kBadArgument);
  EXPECT_EQ(link_send(link, 0, nullptr, 1, nullptr, 0), 0u);
  EXPECT_EQ(link.status.code, brickdrv::kBadArgument);
  EXPECT_EQ(script->sent.size(), 1u);
}

// The closed link is noticed before anything is written: the failure is kLinkClosed, not a
// time-out, and the sent list stays empty.
TEST_F(DriverExchange, AGoneLinkFailsWithoutSending) {
  script->gone = true;
  const uint8_t battery[] = {0x0B};
  uint8_t reply[4] = {0x01, 0x01, 0x01, 0x01};
  EXPECT_EQ(link_send(link, 1, battery, 1, reply, 4), 0u);
  EXPECT_EQ(link.status.code, brickdrv::kLinkClosed);
  EXPECT_FALSE(link_is_open(link));
  EXPECT_TRUE(script->sent.empty());
}

TEST_F(DriverExchange, SuccessClearsAnEarlierFailure) {
  const uint8_t battery[] = {0x0B};
  uint8_t reply[4];
  // The script holds no reply yet, so this first call times out and leaves the failure that the
  // second call has to clear.
  link_send(link, 1, battery, 1, reply, 4);
  ASSERT_EQ(link.status.code, brickdrv::kTimeout);
  script->replies.push_back({0x02, 0x0B, 0x00, 0x2C, 0x1E});
  link_send(link, 1, battery, 1, reply, 4);
  EXPECT_EQ(link.status.code, 0);
  EXPECT_STREQ(link.status.file_name, "");
  EXPECT_EQ(link.status.line, 0);
}

// A late reply repeats the port or handle of the request it answers; it is
// dropped, not taken as the answer to the same command for another port.
struct EchoCase {
  const char* what;
  Bytes command;  // from the opcode
  Bytes late;     // a reply to the same command for another port or handle
  // The reply to be accepted, type byte included. Its size less that byte is also the reply length
  // asked for in a direct command.
  Bytes ours;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.what; }

// Brings a reply up to its full fixed length with zeros, so that a case only spells out the bytes
// that matter. A head longer than length would be cut.
Bytes padded(Bytes head, std::size_t length) {
  head.resize(length, 0x00);
  return head;
}

class ReplyEchoTest : public ::testing::TestWithParam<EchoCase>, public testing_support::RecordedLink {
 protected:
  // Opcodes from 0x80 up go through system_command, which hands back the whole telegram; the
  // others go through send_direct_command, which strips the type byte. Putting 0x02 back in front
  // lets both paths be compared with the same expected bytes.
  int exchange() {
    const Bytes& command = GetParam().command;
    brickdrv::DriverStatus status;
    if (command[0] >= 0x80) {
      brickdrv::ReplyTelegram reply;
      link.device->system_command(command.data(), command.size(), reply, status);
      taken = Bytes(reply.bytes, reply.bytes + reply.length);
    } else {
      uint8_t reply[64];
      // For the 25-byte output state this asks for 24 bytes, the exact rest behind the type byte;
      // a smaller number would end in kReplyTooLong.
      const uint32_t stored = link.device->send_direct_command(1, command.data(), static_cast<uint32_t>(command.size()),
                                                               reply, static_cast<uint32_t>(GetParam().ours.size() - 1),
                                                               status);
      taken = Bytes{0x02};
      taken.insert(taken.end(), reply, reply + stored);
    }
    return status.code;
  }
  Bytes taken;
};

TEST_P(ReplyEchoTest, TheLateReplyIsDroppedAndOursTaken) {
  script->replies = {GetParam().late, GetParam().ours};
  EXPECT_EQ(exchange(), 0);
  EXPECT_EQ(taken, GetParam().ours);
}

TEST_P(ReplyEchoTest, TheLateReplyAloneIsNoAnswer) {
  script->replies = {GetParam().late};
  // With nothing behind the late reply, the result is kWrongOpcode and not kTimeout. The empty
  // queue shows that the late reply was taken and dropped, not left for the next request.
  EXPECT_EQ(exchange(), brickdrv::kWrongOpcode);
  EXPECT_TRUE(script->replies.empty());
}

// Late and right replies have the same opcode, so only the echoed port or handle at index 3 tells
// them apart; it has to equal byte 1 of the command. The I/O map case needs more: both module
// numbers begin with 01 00 and differ only at index 5 (01 against 02), so comparing a single byte
// would accept the wrong module.
INSTANTIATE_TEST_SUITE_P(
    Echoes, ReplyEchoTest,
    ::testing::Values(
        EchoCase{"output state of OUT_B after a late one of OUT_A", {0x06, 0x01},
                 padded({0x02, 0x06, 0x00, 0x00, 0x64}, 25), padded({0x02, 0x06, 0x00, 0x01, 0x32}, 25)},
        EchoCase{"input values of IN_4 after a late one of IN_1", {0x07, 0x03},
                 padded({0x02, 0x07, 0x00, 0x00, 0x01}, 16), padded({0x02, 0x07, 0x00, 0x03, 0x01}, 16)},
        EchoCase{"read on handle 2 after a late one on handle 1", {0x82, 0x02, 0x04, 0x00},
                 {0x02, 0x82, 0x00, 0x01, 0x04, 0x00, 'a', 'b', 'c', 'd'},
                 {0x02, 0x82, 0x00, 0x02, 0x04, 0x00, 'w', 'x', 'y', 'z'}},
        EchoCase{"write on handle 5", {0x83, 0x05, 'q'}, {0x02, 0x83, 0x00, 0x04, 0x01, 0x00},
                 {0x02, 0x83, 0x00, 0x05, 0x01, 0x00}},
        EchoCase{"close of handle 3", {0x84, 0x03}, {0x02, 0x84, 0x00, 0x07}, {0x02, 0x84, 0x00, 0x03}},
        EchoCase{"find next on handle 1", {0x87, 0x01}, padded({0x02, 0x87, 0x00, 0x00, 'x'}, 28),
                 padded({0x02, 0x87, 0x00, 0x01, 'y'}, 28)},
        EchoCase{"next module on handle 0", {0x91, 0x00}, padded({0x02, 0x91, 0x00, 0x01}, 34),
                 padded({0x02, 0x91, 0x00, 0x00}, 34)},
        EchoCase{"I/O map of another module", {0x94, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00},
                 {0x02, 0x94, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x77},
                 {0x02, 0x94, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x55}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(DriverExchange, ARefusalWithTheStatusAloneIsMatchedByItsOpcode) {
  // Too short to carry the handle: nothing else to match it by.
  script->replies.push_back({0x02, 0x82, 0x83});
  brickdrv::ReplyTelegram reply;
  brickdrv::DriverStatus status;
  // A read of 0x0010 = 16 bytes on handle 9. The three-byte answer has no handle to compare, and
  // insisting on one would turn the brick's own status into a wrong-reply failure.
  const uint8_t read[] = {0x82, 0x09, 0x10, 0x00};
  link.device->system_command(read, sizeof read, reply, status);
  EXPECT_EQ(status.code, brickdrv::brick_status_code(0x83));
  // The raw status byte stays readable in the reply, next to the driver code made from it.
  EXPECT_EQ(reply.status(), 0x83);
}
