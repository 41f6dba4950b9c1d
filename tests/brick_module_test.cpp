/*
 * Exercises module handles, IO map transfers and module searches against a simulated brick. A
 * handle comes either from a create by name and id or from the current position of a search, and
 * both it and the search are released through the link. Results are compared with the simulated
 * brick's own state, read directly through sim_module, and with the messages recorded in the
 * script. Default-constructed handles and searches count as empty and are refused or ignored
 * without harm to the outs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/driver_codes.h"
#include "files/brick_module.h"
#include "files/brick_module_iterator.h"
#include "support/sim_link.h"

using testing_support::SimLink;

namespace {

constexpr uint32_t kOutputId = 0x00020001;
constexpr int32_t kModuleNotFound = brickdrv::brick_status_code(0x90);

// Gives the caller a handle to release with link_destroy_module. A failed create is recorded but
// does not stop the test, as ASSERT cannot be used in a function that returns a value.
BrickModule output_module(SimLink& s) {
  int32_t code = 1;
  BrickModule module;
  EXPECT_EQ(module_create(s.link, "Output.mod", kOutputId, 0, 0, code, module), 0);
  return module;
}

// Returns a reference to the brick's live module, so its map changes as writes arrive. Copy it to
// keep an earlier state.
const sim::SimModule& sim_module(SimLink& s, uint32_t id) {
  for (const sim::SimModule& m : s.brick.modules.modules)
    if (m.id == id) return m;
  // Static because a reference to it is returned. The recorded failure keeps a comparison with
  // this blank module from passing unnoticed.
  static const sim::SimModule none;
  ADD_FAILURE() << "the brick has no module " << id;
  return none;
}

}  // namespace

TEST(BrickModule, EveryResultCode) {
  struct CodeCase {
    const char* what;
    // Every case gets both an empty module and an empty search and fills what it needs; the loop
    // releases both afterwards.
    std::function<int(SimLink&, BrickModule&, BrickModuleIterator&)> run;
    int expected;
  };
  // Captured by reference and shared by the transfer cases; 64 bytes match the largest count among
  // them.
  uint8_t buffer[64] = {};
  const std::vector<CodeCase> cases = {
      {"create", [](SimLink& s, BrickModule& m, BrickModuleIterator&) { m = output_module(s); return 0; }, 0},
      {"create a module the brick lacks",
       [](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         int32_t code = 0;
         return module_create(s.link, "Missing.mod", 0, 0, 0, code, m);
       }, kModuleNotFound},
      {"create with another module's id",
       [](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         int32_t code = 0;
         // The name exists on the brick but the id is not its own, so a matching name alone is not
         // enough.
         return module_create(s.link, "Output.mod", 0x00030001, 0, 0, code, m);
       }, kModuleNotFound},
      {"create without a device",
       [](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         link_close(s.link);
         int32_t code = 0;
         return module_create(s.link, "Output.mod", 0, 0, 0, code, m);
       }, brickdrv::kNoDevice},
      {"read the map", [&](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         m = output_module(s); return module_read_io_map(m, buffer, 0, 64); }, 0},
      {"read outside the map", [&](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         // Four bytes from 0x8E reach 0x91, and the write case below finds 0x90 already outside,
         // so the tail of this read does not fit.
         m = output_module(s); return module_read_io_map(m, buffer, 0x8E, 4); }, -1},
      {"read with an empty handle",
       [&](SimLink&, BrickModule& m, BrickModuleIterator&) { return module_read_io_map(m, buffer, 0, 1); }, -1},
      {"write the map", [&](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         m = output_module(s); return module_write_io_map(m, buffer, 0x10, 4); }, 0},
      {"write outside the map", [&](SimLink& s, BrickModule& m, BrickModuleIterator&) {
         m = output_module(s); return module_write_io_map(m, buffer, 0x90, 1); }, -1},
      {"write with an empty handle",
       [&](SimLink&, BrickModule& m, BrickModuleIterator&) { return module_write_io_map(m, buffer, 0, 1); }, -1},
      {"search", [](SimLink& s, BrickModule&, BrickModuleIterator& it) { return module_iter_create(s.link, "*.mod", it); }, 0},
      {"search for nothing",
       [](SimLink& s, BrickModule&, BrickModuleIterator& it) { return module_iter_create(s.link, "*.xyz", it); }, kModuleNotFound},
      {"name of an empty search",
       [](SimLink&, BrickModule&, BrickModuleIterator& it) { std::string n; return module_iter_name(it, n); }, -1},
      {"name past the end",
       [](SimLink& s, BrickModule&, BrickModuleIterator& it) {
         // The pattern matches a single module, so one advance moves the search past its end. The
         // result of that advance is ignored here; a later case checks it.
         module_iter_create(s.link, "UI.mod", it);
         module_iter_advance(it);
         std::string n;
         return module_iter_name(it, n);
       }, brickdrv::kSearchExhausted},
      {"module of an empty search",
       [](SimLink&, BrickModule& m, BrickModuleIterator& it) { return module_iter_module(it, m); }, -1},
      {"module past the end",
       [](SimLink& s, BrickModule& m, BrickModuleIterator& it) {
         module_iter_create(s.link, "UI.mod", it);
         module_iter_advance(it);
         // Past the end this gives plain -1, where module_iter_name gives kSearchExhausted.
         return module_iter_module(it, m);
       }, -1},
      {"advance", [](SimLink& s, BrickModule&, BrickModuleIterator& it) {
         module_iter_create(s.link, "*.mod", it); return module_iter_advance(it); }, 0},
      {"advance an empty search", [](SimLink&, BrickModule&, BrickModuleIterator& it) { return module_iter_advance(it); }, -1},
      {"advance past the last module", [](SimLink& s, BrickModule&, BrickModuleIterator& it) {
         module_iter_create(s.link, "UI.mod", it); return module_iter_advance(it); }, -1},
  };
  for (const CodeCase& c : cases) {
    SimLink s;
    BrickModule module;
    BrickModuleIterator it;
    EXPECT_EQ(c.run(s, module, it), c.expected) << c.what;
    // Both are released whatever the case filled, also after a failed create or a closed link.
    link_destroy_module(s.link, module);
    link_destroy_module_iterator(s.link, it);
    EXPECT_TRUE(s.all_brick_handles_free()) << c.what;
  }
}

TEST(BrickModule, QueriesTellTheBricksFiguresAndLeaveOutsAloneWhenEmpty) {
  SimLink s;
  BrickModule module = output_module(s);
  std::string name;
  uint32_t id = 0, size = 0, map = 0;
  EXPECT_EQ(module_name(module, name), 0);
  EXPECT_EQ(module_id(module, id), 0);
  EXPECT_EQ(module_size(module, size), 0);
  EXPECT_EQ(module_io_map_size(module, map), 0);
  EXPECT_EQ(name, "Output.mod");
  EXPECT_EQ(id, kOutputId);
  EXPECT_EQ(size, sim_module(s, kOutputId).size);
  EXPECT_EQ(map, sim_module(s, kOutputId).io_map.size());
  link_destroy_module(s.link, module);
  EXPECT_EQ(module.driver_module, nullptr);

  name = "kept";
  // Three sevens add up to the 21 checked below, so a failing query that overwrote one of them
  // would shift the sum.
  id = size = map = 7;
  EXPECT_EQ(module_name(module, name), -1);
  EXPECT_EQ(module_id(module, id), -1);
  EXPECT_EQ(module_size(module, size), -1);
  EXPECT_EQ(module_io_map_size(module, map), -1);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(id + size + map, 21u);

  // A failed create: the code both as result and out, and an empty handle.
  int32_t code = 0;
  module = output_module(s);
  // The failed create below empties module, so this copy is what still leads to the driver's
  // module and lets it be released.
  BrickModule kept = module;
  EXPECT_EQ(module_create(s.link, "Nope.mod", 0, 0, 0, code, module), kModuleNotFound);
  EXPECT_EQ(code, kModuleNotFound);
  EXPECT_EQ(module.driver_module, nullptr);
  link_destroy_module(s.link, kept);

  // Destroying empty handles makes no driver call.
  BrickModuleIterator empty_search;
  s.forget();
  // Already emptied by the failed create; the real module went through kept.
  link_destroy_module(s.link, module);
  link_destroy_module_iterator(s.link, empty_search);
  EXPECT_TRUE(s.script->sent.empty());
}

TEST(BrickModule, IoMapTransfersGoInTheDriversOrderAndSplit) {
  SimLink s;
  BrickModule module = output_module(s);
  uint8_t four[4] = {};
  s.forget();
  ASSERT_EQ(module_read_io_map(module, four, 16, 4), 0);
  ASSERT_EQ(s.script->sent.size(), 1u);
  // After two leading bytes come the id 0x00020001, the offset 16 and the count 4, each with its
  // low byte first: 01 00 02 00, 10 00, 04 00.
  EXPECT_EQ(s.script->sent[0], (std::vector<uint8_t>{0x01, 0x94, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 0x04, 0x00}));
  const std::vector<uint8_t>& map = sim_module(s, kOutputId).io_map;
  EXPECT_TRUE(std::equal(four, four + 4, map.begin() + 16));

  // A whole large map: split into reads that fit a reply, equal to the brick's.
  int32_t code = 0;
  BrickModule display = link_create_module(s.link, "Display.mod", 0x000A0001, 0, 0, code);
  ASSERT_EQ(code, 0);
  uint32_t map_size = 0;
  module_io_map_size(display, map_size);
  std::vector<uint8_t> whole(map_size);
  s.forget();
  ASSERT_EQ(module_read_io_map(display, whole.data(), 0, map_size), 0);
  // Division rounded up, at 55 bytes for each reply: a 55-byte map would give 109 / 55 = 1 read, a
  // 56-byte one 110 / 55 = 2.
  EXPECT_EQ(s.sent_count(wire::kReadIoMap), (map_size + 54) / 55);
  EXPECT_EQ(whole, sim_module(s, 0x000A0001).io_map);

  // Writes split likewise and land where they were aimed; one past the end
  // is refused and changes nothing.
  std::vector<uint8_t> pattern(120);
  // XOR with the index gives 120 different bytes, from 0xA0 at 0 to 0xD7 at 119, so a piece
  // written twice or at the wrong offset shows when read back.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0xA0 ^ i);
  s.forget();
  ASSERT_EQ(module_write_io_map(display, pattern.data(), 100, 120), 0);
  // Three messages for 120 bytes; pieces of 60 or more would need only two.
  EXPECT_EQ(s.sent_count(wire::kWriteIoMap), 3u);
  std::vector<uint8_t> back(120);
  ASSERT_EQ(module_read_io_map(display, back.data(), 100, 120), 0);
  EXPECT_EQ(back, pattern);
  // A copy and not a reference, since a reference would follow the very change this looks for.
  const std::vector<uint8_t> before = sim_module(s, kOutputId).io_map;
  // Starts two bytes before the end, so two of the four bytes would fit. The whole write is
  // refused, with no partial store.
  EXPECT_EQ(module_write_io_map(module, pattern.data(), static_cast<uint32_t>(before.size()) - 2, 4), -1);
  EXPECT_EQ(sim_module(s, kOutputId).io_map, before);
  link_destroy_module(s.link, module);
  link_destroy_module(s.link, display);
}

TEST(BrickModule, SearchWalksEveryModuleInOrder) {
  SimLink s;
  BrickModuleIterator it;
  ASSERT_EQ(module_iter_create(s.link, "*.mod", it), 0);
  std::vector<std::string> names;
  BrickModule ui;
  // A successful create already stands on the first match, so the name is read before the first
  // advance; a plain while loop on advance would lose Command.mod.
  do {
    std::string name;
    ASSERT_EQ(module_iter_name(it, name), 0);
    names.push_back(name);
    if (name == "UI.mod") {
      // Taken while the search is still open, to be used after the search is destroyed.
      ASSERT_EQ(module_iter_module(it, ui), 0);
    }
  } while (module_iter_advance(it) == 0);
  link_destroy_module_iterator(s.link, it);
  EXPECT_EQ(names, (std::vector<std::string>{"Command.mod", "Output.mod", "Input.mod", "Button.mod", "Comm.mod",
                                             "IOCtrl.mod", "Led.mod", "Sound.mod", "Loader.mod", "Display.mod",
                                             "LowSpeed.mod", "UI.mod"}));
  // The module from the search lives on without it.
  uint32_t id = 0;
  EXPECT_EQ(module_id(ui, id), 0);
  EXPECT_EQ(id, 0x000C0001u);
  uint8_t byte = 0;
  // Reading the map goes to the brick, so this shows that the handle still works and does not
  // merely remember its id.
  EXPECT_EQ(module_read_io_map(ui, &byte, 0, 1), 0);
  link_destroy_module(s.link, ui);
  EXPECT_TRUE(s.all_brick_handles_free());
}

TEST(BrickModule, HandlesOutliveAClosedConnectionSafely) {
  SimLink s;
  BrickModule module = output_module(s);
  BrickModuleIterator it;
  ASSERT_EQ(module_iter_create(s.link, "*.mod", it), 0);
  link_close(s.link);
  EXPECT_TRUE(s.all_brick_handles_free());  // the device closed the search as it went
  uint8_t byte = 0;
  std::string name;
  EXPECT_EQ(module_read_io_map(module, &byte, 0, 1), -1);
  EXPECT_EQ(module_write_io_map(module, &byte, 0, 1), -1);
  // The name query reports the lost device, while the transfers and the advance give the same -1
  // as for empty handles.
  EXPECT_EQ(module_iter_name(it, name), brickdrv::kNoDevice);
  EXPECT_EQ(module_iter_advance(it), -1);
  // Counted after the refused calls, so the comparison below covers the two destroys alone.
  const std::size_t sent = s.script->sent.size();
  link_destroy_module(s.link, module);
  link_destroy_module_iterator(s.link, it);
  EXPECT_EQ(s.script->sent.size(), sent);  // nothing goes out on a closed connection
}
