// What a simulated brick keeps beyond one connection and one run: its flash
// in a state folder (written whole at every change, read back bounded and
// checked), and handles that belong to the connection that opened them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/wire_constants.h"
#include "sim/flash_state.h"
#include "sim/sim_brick.h"
#include "sim/state_folder.h"
#include "sim_medium/sim_transport.h"
#include "support/run_program.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes name_field(const std::string& name, std::size_t extra = 0) {
  Bytes field(name.begin(), name.end());
  field.resize(20 + extra, 0);
  return field;
}

// A brick on a state folder, driven by system commands from one client or
// another; every line it warns is kept.
struct KeptBrick {
  sim::SimBrick brick;
  std::vector<std::string> warned;

  explicit KeptBrick(const std::string& folder, bool fresh = false) {
    sim::SimConfig config;
    config.state_folder = folder;
    config.fresh = fresh;
    config.warn = [this](const std::string& line) { warned.push_back(line); };
    sim::sim_init(brick, config);
  }
  ~KeptBrick() { sim::sim_release(brick); }

  Bytes system(uint8_t opcode, const Bytes& data, uint32_t client = 0) {
    Bytes telegram = {wire::kSystemReply, opcode};
    telegram.insert(telegram.end(), data.begin(), data.end());
    return sim::sim_handle(brick, telegram.data(), telegram.size(), client);
  }
  uint8_t status(uint8_t opcode, const Bytes& data, uint32_t client = 0) { return system(opcode, data, client).at(2); }

  // OPEN WRITE of size bytes; returns the handle (or 0xFF when refused).
  uint8_t open_write(const std::string& name, uint32_t size, uint32_t client = 0) {
    Bytes data = name_field(name, 4);
    wire::put_u32(data.data() + 20, size);
    const Bytes reply = system(wire::kOpenWrite, data, client);
    return reply.at(2) == wire::kSuccess ? reply.at(3) : 0xFF;
  }
  void write(uint8_t handle, const std::string& bytes, uint32_t client = 0) {
    Bytes data = {handle};
    data.insert(data.end(), bytes.begin(), bytes.end());
    ASSERT_EQ(status(wire::kWrite, data, client), wire::kSuccess);
  }
  void upload(const std::string& name, const std::string& bytes) {
    const uint8_t h = open_write(name, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(h, 0xFF) << name;
    write(h, bytes);
    ASSERT_EQ(status(wire::kClose, {h}), wire::kSuccess);
  }
  const sim::SimFile* file(const std::string& name) const {
    for (const auto& f : brick.flash.files)
      if (f.name == name) return &f;
    return nullptr;
  }
};

std::string file_text(const std::string& path) { return testing_support::read_file(path); }

struct StateFolder : ::testing::Test {
  std::string root = testing_support::make_temp_dir();
  std::string folder = root + "/tarvik/sim/NXT";
  std::string state = folder + "/flash";
  ~StateFolder() override { fs::remove_all(root); }
};

}  // namespace

// The state file's layout, byte for byte: a head of magic, version and file
// count, then per file its name, kind, declared size, size and bytes.
TEST(FlashStateLayout, OneFileOfEachKindByteForByte) {
  sim::Flash flash;
  flash.files.push_back({"a.rxe", {0x01, 0x02}, 2, false, true, 1});
  flash.files.push_back({"Log.rdt", {0x41}, 300, true, false, 2});
  const std::string expected = std::string("TVSFLASH\x01\x02\x00", 11) +
                               std::string("\x05" "a.rxe" "\x01" "\x02\x00\x00\x00" "\x02\x00\x00\x00" "\x01\x02", 17) +
                               std::string("\x07" "Log.rdt" "\x02" "\x2C\x01\x00\x00" "\x01\x00\x00\x00" "\x41", 18);
  EXPECT_EQ(sim::flash_state_encode(flash), expected);

  sim::Flash back;
  std::string why;
  ASSERT_TRUE(sim::flash_state_decode(expected, back, why)) << why;
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[0].name, "a.rxe");
  EXPECT_TRUE(back.files[0].linear);
  EXPECT_EQ(back.files[1].data, Bytes{0x41});
  EXPECT_EQ(back.files[1].declared_size, 300u);  // a data file keeps its room
  EXPECT_TRUE(back.files[1].data_file);
  EXPECT_LT(back.files[0].serial, back.files[1].serial);  // searches find them in the same order
}

// Every way a state file can lie is refused, and the flash stays as it was.
TEST(FlashStateLayout, RefusesWhatNoBrickCouldHold) {
  sim::Flash flash;
  flash.files.push_back({"a.rxe", {0x01, 0x02}, 2, false, false, 1});
  const std::string good = sim::flash_state_encode(flash);
  const auto with_byte = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  std::string huge_declared = good;
  huge_declared.replace(18, 4, std::string("\x01\x00\x02\x00", 4));  // 131073 bytes
  std::string twice = good + good.substr(11);
  twice[9] = 2;
  std::string too_many = good;
  too_many[9] = 0x01;
  too_many[10] = 0x01;  // 257 files
  const std::pair<std::string, const char*> cases[] = {
      {"", "not a kept flash"},
      {with_byte(0, 'X'), "not a kept flash"},
      {with_byte(8, 2), "version 2 unknown"},
      {good.substr(0, 10), "ends inside its head"},
      {good.substr(0, good.size() - 1), "ends inside a file"},
      {with_byte(11, 30), "ends inside a file"},  // a name longer than the rest
      {with_byte(13, '*'), "a file name is illegal"},
      {with_byte(17, 3), "a.rxe of an unknown kind"},
      {with_byte(18, 1), "a.rxe holds more than it declares"},
      {huge_declared, "files need more than the flash holds"},
      {twice, "two files named a.rxe"},
      {too_many, "more files than the brick holds"},
      {good + "x", "1 bytes after the last file"},
  };
  for (const auto& [bytes, reason] : cases) {
    sim::Flash kept;
    sim::flash_init(kept);
    std::string why;
    EXPECT_FALSE(sim::flash_state_decode(bytes, kept, why)) << reason;
    EXPECT_EQ(why, reason);
    EXPECT_EQ(kept.files.size(), 4u) << reason;  // the new brick's files, untouched
  }
}

TEST(SimStateFolder, OneFolderPerNameBelowTheStateHome) {
  const std::pair<const char*, const char*> cases[] = {
      {"NXT", "/s/tarvik/sim/NXT"},
      {"My Bot", "/s/tarvik/sim/My Bot"},
      {"../up", "/s/tarvik/sim/%2E.%2Fup"},
      {"a/b%c", "/s/tarvik/sim/a%2Fb%25c"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(sim::sim_state_folder("/s", name), folder) << name;
  EXPECT_EQ(sim::sim_state_folder("", "NXT"), "");  // no state home: nothing kept
}

TEST_F(StateFolder, FilesOutliveTheBrickAndAFreshStartForgetsThem) {
  {
    KeptBrick first(folder);
    first.upload("Kept.rxe", "hello");
    ASSERT_EQ(first.status(wire::kDelete, name_field("Demo.rxe")), wire::kSuccess);
    EXPECT_TRUE(first.warned.empty());
  }
  struct stat facts {};
  ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
  {
    KeptBrick again(folder);
    ASSERT_NE(again.file("Kept.rxe"), nullptr);
    EXPECT_EQ(again.file("Kept.rxe")->data, Bytes({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(again.file("Demo.rxe"), nullptr);
    EXPECT_NE(again.file("Echo.rxe"), nullptr);
  }
  {
    KeptBrick fresh(folder, true);
    EXPECT_EQ(fresh.file("Kept.rxe"), nullptr);
    EXPECT_NE(fresh.file("Demo.rxe"), nullptr);
  }
  KeptBrick after(folder);  // the fresh start replaced what was kept
  EXPECT_EQ(after.file("Kept.rxe"), nullptr);
  EXPECT_NE(after.file("Demo.rxe"), nullptr);
}

// A transfer's pieces are not written one by one; what was written when the
// brick goes is kept as CLOSE would leave it.
TEST_F(StateFolder, AFileCutOffMidwayIsKeptAsFarAsItWasWritten) {
  {
    KeptBrick brick(folder);
    const uint8_t h = brick.open_write("Half.rxe", 100);
    ASSERT_NE(h, 0xFF);
    brick.write(h, "abc");
  }
  KeptBrick again(folder);
  ASSERT_NE(again.file("Half.rxe"), nullptr);
  EXPECT_EQ(again.file("Half.rxe")->data.size(), 3u);
  EXPECT_EQ(again.file("Half.rxe")->declared_size, 3u);
  EXPECT_EQ(again.status(wire::kDelete, name_field("Half.rxe")), wire::kSuccess);
}

// A state file the brick cannot take is said in one line and left as it is:
// the brick starts new and keeps nothing over it.
TEST_F(StateFolder, AStateFileItCannotTakeIsSaidAndLeftAlone) {
  const auto plant_garbage = [&] { std::ofstream(state) << "not a flash"; };
  const auto plant_fifo = [&] { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); };
  const auto plant_link = [&] { fs::create_symlink("/dev/zero", state); };
  const auto plant_huge = [&] { fs::resize_file((std::ofstream(state), state), sim::kMaxFlashStateBytes + 1); };
  const std::pair<std::function<void()>, const char*> cases[] = {
      {plant_garbage, "(not a kept flash)"},
      {plant_fifo, "(is a FIFO)"},
      {plant_link, "(is a device)"},
      {plant_huge, "bytes)"},
  };
  for (const auto& [plant, reason] : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    plant();
    const auto before = fs::symlink_status(state).type();
    const std::string text = before == fs::file_type::regular ? file_text(state) : "";
    KeptBrick brick(folder);
    ASSERT_EQ(brick.warned.size(), 1u) << reason;
    EXPECT_NE(brick.warned[0].find("starts as a new brick: cannot take its kept flash " + state), std::string::npos)
        << brick.warned[0];
    EXPECT_NE(brick.warned[0].find(reason), std::string::npos) << brick.warned[0];
    EXPECT_NE(brick.file("Demo.rxe"), nullptr);
    brick.upload("New.rxe", "x");  // a change: still nothing written over the file
    EXPECT_EQ(fs::symlink_status(state).type(), before) << reason;
    if (before == fs::file_type::regular) {
      EXPECT_EQ(file_text(state), text) << reason;
    }
    EXPECT_EQ(brick.warned.size(), 1u) << reason;
  }
}

TEST_F(StateFolder, AFlashItCannotWriteIsSaidOnceUntilAWriteWorksAgain) {
  KeptBrick brick(folder);
  fs::create_directory(state);  // a folder where the file goes
  brick.upload("One.rxe", "1");
  brick.upload("Two.rxe", "2");
  ASSERT_EQ(brick.warned.size(), 1u);
  EXPECT_EQ(brick.warned[0], "the simulated brick NXT cannot keep its flash in " + state + ": is a directory");
  fs::remove(state);
  brick.upload("Three.rxe", "3");
  EXPECT_EQ(brick.warned.size(), 1u);
  KeptBrick again(folder);
  EXPECT_NE(again.file("Two.rxe"), nullptr);  // kept at the first write that worked
}

TEST(SimStateFolder, AFolderItCannotMakeKeepsNothingAndSaysSo) {
  KeptBrick brick("/dev/null/tarvik/sim/NXT");
  ASSERT_EQ(brick.warned.size(), 1u);
  EXPECT_EQ(brick.warned[0].rfind("the simulated brick NXT keeps no flash: cannot make /dev/null/tarvik/sim/NXT: ", 0), 0u)
      << brick.warned[0];
  brick.upload("x.rxe", "x");
  EXPECT_EQ(brick.warned.size(), 1u);
}

// Handles belong to the connection that opened them.
TEST(SimClients, AClientThatGoesLeavesNoHandleOpen) {
  KeptBrick b("");
  sim::SimBrick& brick = b.brick;
  const uint32_t gone = sim::sim_client_new(brick);
  const uint32_t stays = sim::sim_client_new(brick);
  ASSERT_NE(gone, stays);
  for (int i = 0; i < 15; ++i) ASSERT_NE(b.open_write("Part" + std::to_string(i) + ".rxe", 50, gone), 0xFF);
  const uint8_t kept = b.open_write("Other.rxe", 10, stays);
  ASSERT_NE(kept, 0xFF);
  EXPECT_EQ(b.open_write("Full.rxe", 1, stays), 0xFF);  // 16 handles taken
  Bytes module_search = name_field("*.mod");
  ASSERT_EQ(b.status(wire::kRequestFirstModule, module_search, gone), wire::kSuccess);

  sim::sim_client_gone(brick, gone);
  for (const auto& h : brick.flash.handles) {
    if (h.use != sim::HandleUse::kFree) {
      EXPECT_EQ(h.owner, stays);
    }
  }
  for (const auto& s : brick.modules.searches) EXPECT_FALSE(s.open);
  // The cut-off files are whole files of what was written: free to delete.
  EXPECT_EQ(b.file("Part0.rxe")->declared_size, 0u);
  EXPECT_EQ(b.status(wire::kDelete, name_field("Part0.rxe")), wire::kSuccess);
  // The other client's transfer goes on.
  b.write(kept, "0123456789", stays);
  EXPECT_EQ(b.status(wire::kClose, {kept}, stays), wire::kSuccess);
}

// The in-process link is one connection: closing it closes its handles.
TEST(SimClients, TheBuiltInLinkClosesItsHandlesWhenItGoes) {
  KeptBrick b("");
  {
    auto link = sim_medium::make_sim_transport(b.brick);
    Bytes open = {wire::kSystemReply, wire::kOpenWrite};
    const Bytes name = name_field("Cut.rxe", 4);
    open.insert(open.end(), name.begin(), name.end());
    wire::put_u32(open.data() + 22, 64);
    ASSERT_EQ(link->send(open.data(), open.size(), 1000), 0);
    uint8_t reply[64];
    ASSERT_GT(link->receive(reply, sizeof reply, 1000), 2);
    ASSERT_EQ(reply[2], wire::kSuccess);
    EXPECT_EQ(b.status(wire::kDelete, name_field("Cut.rxe")), wire::kFileIsBusy);
  }
  EXPECT_EQ(b.status(wire::kDelete, name_field("Cut.rxe")), wire::kSuccess);
}
