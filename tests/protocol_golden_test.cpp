// The golden table: for every opcode the system sends, the exact bytes of a
// command and of its reply, written by hand from the published protocol
// (offsets from the type byte, little-endian fields, 20-byte name fields).
// Each row runs through the encoders and decoders of protocol/ and through
// the simulated brick, so neither side can drift from the wire while staying
// in step with the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/driver_device.h"
#include "protocol/direct_layouts.h"
#include "protocol/system_layouts.h"
#include "sim/sim_brick.h"
#include "support/recording_transport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text in a zero-padded field of `size` bytes.
Bytes text(const std::string& s, std::size_t size) {
  // A string as long as the field leaves no zero byte, as with the 15 characters of
  // GOLDEN-BRICK-15 in a field of 15; a longer one would be cut by the resize.
  Bytes field(s.begin(), s.end());
  field.resize(size, 0);
  return field;
}

// Lets a row mix literal bytes with text fields: each inner brace list becomes one Bytes, and the
// parts are joined in the order written, with nothing between them.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The call also changes the brick: handles, files and searches opened by one telegram are there
// for the next one sent to the same brick.
Bytes reply_of(sim::SimBrick& brick, const Bytes& telegram) {
  return sim::sim_handle(brick, telegram.data(), telegram.size());
}

// Brings a brick into a state through its own commands; each must succeed.
void expect_ok(sim::SimBrick& brick, const Bytes& telegram) {
  // The ASSERTs return from this helper only. A refused telegram marks the test as failed, but the
  // set-up that called it goes on with its next step.
  const Bytes reply = reply_of(brick, telegram);
  // The status byte sits at offset 2, after the type byte and the opcode, so a shorter reply must
  // be ruled out before it is read.
  ASSERT_GE(reply.size(), 3u);
  ASSERT_EQ(reply[2], 0x00) << "set-up telegram refused";
}

// A file written through OPEN WRITE, WRITE and CLOSE (handle 0 on a brick
// with no other handle open).
void store_file(sim::SimBrick& brick, const std::string& name, const Bytes& data, uint8_t open_opcode = 0x81,
                uint8_t declared = 0) {
  // Zero for declared means the data's own length. The size has to fit one byte, because the
  // telegram below fills the three upper size bytes with zeros; 256 bytes of data would be
  // declared as 0.
  const uint8_t size = declared ? declared : static_cast<uint8_t>(data.size());
  expect_ok(brick, cat({{0x01, open_opcode}, text(name, 20), {size, 0x00, 0x00, 0x00}}));
  // The handle is written as a fixed 0 here and in the CLOSE below, so a set-up must not hold
  // another handle open when it calls this function.
  expect_ok(brick, cat({{0x01, 0x83, 0x00}, data}));
  // Closing gives handle 0 back. Rows that open the stored file afterwards count on getting 0
  // again, both in their command bytes and in the expected reply.
  expect_ok(brick, {0x01, 0x84, 0x00});
}

// An empty flash and two known modules, so no reply depends on what a new
// simulated brick carries.
void known_state(sim::SimBrick& brick) {
  // Clearing the files makes the search rows find their own files first and lets the device info
  // row expect the whole flash to be free.
  brick.flash.files.clear();
  // The order matters: a search for *.mod has to meet Input.mod first and Output.mod second, and
  // the fill below reaches Output.mod by index 1.
  brick.modules.modules = {{"Input.mod", 0x00030001, 0x00000D28, Bytes(0x10, 0)},
                           {"Output.mod", 0x00020001, 0x00000C48, Bytes(0x90, 0)}};
  // Each byte tells its own offset, so a read from a wrong place shows up: offset 4 holds 0xA4.
  // From offset 0x60 on the sum passes 0xFF and wraps to 0x00, yet no value repeats within the
  // 0x90 bytes.
  for (std::size_t i = 0; i < 0x90; ++i) brick.modules.modules[1].io_map[i] = static_cast<uint8_t>(0xA0 + i);
}

// One exchange with the three ways to check it: encode must produce the command, decode must read
// the reply, and the simulated brick must turn the command into the reply once setup has run. Rows
// are filled by position, so a new member in the middle would shift the arguments of every row.
struct GoldenRow {
  const char* name;
  Bytes command;  // the whole telegram, type byte first
  Bytes reply;    // the whole reply telegram
  // Gives the command without its type byte; the encoder test therefore compares it with the row's
  // command from offset 1.
  std::function<wire::CommandBody()> encode;
  // A row that leaves out setup or decode gets a function that does nothing. A row that passes {}
  // to reach a later member gets an empty function instead, which the tests must not call.
  std::function<void(sim::SimBrick&)> setup = [](sim::SimBrick&) {};
  std::function<void(wire::ConstPiece)> decode = [](wire::ConstPiece) {};
};

// Five distinct bytes, so the length 5 appears in the size fields of several replies and a partial
// read can be told by its values.
const Bytes kGoldenData = {0x10, 0x20, 0x30, 0x40, 0x50};

// Builds the table in opcode order within each group. Command and reply are literal bytes and
// never come from the encoders under test, since a shared mistake would then go unnoticed.
std::vector<GoldenRow> golden_rows() {
  using wire::ConstPiece;
  std::vector<GoldenRow> rows;

  // ---- Direct commands -------------------------------------------------------
  rows.push_back({"StartProgram", cat({{0x00, 0x00}, text("Tune.rxe", 20)}), {0x02, 0x00, 0x00},
                  [] { return wire::start_program_command("Tune.rxe"); },
                  [](sim::SimBrick& b) { store_file(b, "Tune.rxe", kGoldenData); }});
  // The running program is set directly in the brick's state, so this row needs no stored file and
  // does not depend on START PROGRAM.
  rows.push_back({"StopProgram", {0x00, 0x01}, {0x02, 0x01, 0x00},
                  [] { return wire::opcode_only_command(wire::kStopProgram); },
                  [](sim::SimBrick& b) { b.sound_program.running_program = "Tune.rxe"; }});
  // The same command on a brick where nothing runs: the status byte is 0xEC, no active program. It
  // is the table's one failing reply, and the length check leaves it out.
  rows.push_back({"StopProgramWithoutProgram", {0x00, 0x01}, {0x02, 0x01, 0xEC},
                  [] { return wire::opcode_only_command(wire::kStopProgram); }});
  // The encoder takes the name first and the flag second, while the telegram carries the flag byte
  // 0x01 before the name field.
  rows.push_back({"PlaySoundFile", cat({{0x00, 0x02, 0x01}, text("Beep.rso", 20)}), {0x02, 0x02, 0x00},
                  [] { return wire::play_sound_file_command("Beep.rso", 1); },
                  [](sim::SimBrick& b) { store_file(b, "Beep.rso", kGoldenData); }});
  // Both numbers are 16 bits, low byte first: 440 is 0x01B8 and goes out as B8 01, 500 is 0x01F4
  // and goes out as F4 01.
  rows.push_back({"PlayTone", {0x00, 0x03, 0xB8, 0x01, 0xF4, 0x01}, {0x02, 0x03, 0x00},
                  [] { return wire::play_tone_command(440, 500); }});
  rows.push_back({"SetOutputState", {0x00, 0x04, 0x01, 0xB5, 0x05, 0x01, 0x00, 0x20, 0x68, 0x01, 0x00, 0x00},
                  {0x02, 0x04, 0x00}, [] {
                    // The settings not assigned here must be zero by default: the 0x00 between
                    // regulation 0x01 and run state 0x20 in the expected command comes from such a
                    // field.
                    wire::OutputSettings s;
                    s.port = 1;
                    // The power is signed on the wire but kept in an unsigned byte: -75 becomes
                    // 256 - 75 = 181, which is 0xB5.
                    s.power = static_cast<uint8_t>(-75);
                    s.mode = 0x05;
                    s.regulation = 0x01;
                    s.run_state = 0x20;
                    // 360 is 0x0168 and fills a four-byte field, low byte first: 68 01 00 00.
                    s.tacho_limit = 360;
                    return wire::set_output_state_command(s);
                  }});
  // Three different values in port, type and mode, so two swapped arguments would change the
  // bytes.
  rows.push_back({"SetInputMode", {0x00, 0x05, 0x02, 0x01, 0x20}, {0x02, 0x05, 0x00},
                  [] { return wire::set_input_mode_command(2, 0x01, 0x20); }});
  // The reply repeats the fields of SET OUTPUT STATE from the port on and then adds three signed
  // 32-bit counts. The block count -90 is 0xFFFFFFA6, sent as A6 FF FF FF.
  rows.push_back(
      {"GetOutputState", {0x00, 0x06, 0x01},
       {0x02, 0x06, 0x00, 0x01, 0xB5, 0x05, 0x01, 0x00, 0x20, 0x68, 0x01, 0x00, 0x00,  // settings
        0xE8, 0x03, 0x00, 0x00,    // tacho count 1000
        0xA6, 0xFF, 0xFF, 0xFF,    // block tacho count -90
        0x00, 0x04, 0x00, 0x00},   // rotation count 1024
       [] { return wire::port_query_command(wire::kGetOutputState, 1); },
       [](sim::SimBrick& b) {
         sim::Motor& m = b.motors.motor[1];
         m.power = -75;
         m.mode = 0x05;
         m.regulation = 0x01;
         m.run_state = 0x20;
         m.tacho_limit = 360;
         // All three counts come from this one angle, which must be reported as 1000 without its
         // fraction. The others subtract their zero points: 1000 - 1090 = -90 for the block and
         // 1000 - (-24) = 1024 for the rotation.
         m.angle_deg = 1000.5;
         m.block_zero = 1090;
         m.rotation_zero = -24;
         b.motors.stalled[1] = true;  // the shaft stays where it is
       },
       [](ConstPiece reply) {
         const wire::OutputState s = wire::get_output_state_reply(reply);
         EXPECT_EQ(s.settings.port, 1);
         // The cast restores the sign; without it the byte 0xB5 would compare as 181.
         EXPECT_EQ(static_cast<int8_t>(s.settings.power), -75);
         EXPECT_EQ(s.settings.run_state, 0x20);
         EXPECT_EQ(s.settings.tacho_limit, 360u);
         EXPECT_EQ(s.tacho_count, 1000);
         EXPECT_EQ(s.block_tacho_count, -90);
         EXPECT_EQ(s.rotation_count, 1024);
       }});
  // After the status come port, valid, calibrated, type and mode as single bytes, then raw,
  // normalized, scaled and calibrated value as 16-bit numbers. 183 is 0x00B7, so B7 00 stands in
  // three of the four.
  rows.push_back({"GetInputValues", {0x00, 0x07, 0x00},
                  {0x02, 0x07, 0x00, 0x00, 0x01, 0x00, 0x01, 0x20, 0xB7, 0x00, 0xB7, 0x00, 0x01, 0x00, 0xB7, 0x00},
                  [] { return wire::port_query_command(wire::kGetInputValues, 0); },
                  [](sim::SimBrick& b) {
                    b.world.touch = 1;  // pressed: raw 183
                    // Type and mode have to be set as well as the touch: with them the pressed
                    // sensor scales to 1 while the raw value stays 183.
                    b.sensors.port[0] = {0x01, 0x20};
                  },
                  [](ConstPiece reply) {
                    const wire::InputValues v = wire::get_input_values_reply(reply);
                    EXPECT_EQ(v.port, 0);
                    EXPECT_TRUE(v.valid);
                    EXPECT_FALSE(v.calibrated);
                    EXPECT_EQ(v.type, 0x01);
                    EXPECT_EQ(v.mode, 0x20);
                    EXPECT_EQ(v.raw, 183);
                    EXPECT_EQ(v.normalized, 183);
                    EXPECT_EQ(v.scaled, 1);
                    EXPECT_EQ(v.calibrated_value, 183);
                  }});
  rows.push_back({"ResetInputScaledValue", {0x00, 0x08, 0x00}, {0x02, 0x08, 0x00},
                  [] { return wire::port_query_command(wire::kResetInputScaledValue, 0); }});
  rows.push_back({"ResetMotorPosition", {0x00, 0x0A, 0x00, 0x01}, {0x02, 0x0A, 0x00},
                  [] { return wire::reset_motor_position_command(0, 1); }});
  // 7900 is 0x1EDC, sent as DC 1E. The start time is set again just before the telegram goes out,
  // so that the level is read with next to no running time behind it.
  rows.push_back({"GetBatteryLevel", {0x00, 0x0B}, {0x02, 0x0B, 0x00, 0xDC, 0x1E},
                  [] { return wire::opcode_only_command(wire::kGetBatteryLevel); },
                  // Just switched on: 7900 mV.
                  [](sim::SimBrick& b) { b.start = std::chrono::steady_clock::now(); },
                  [](ConstPiece reply) { EXPECT_EQ(wire::get(reply, wire::get_battery_level::kMillivolts), 7900u); }});
  rows.push_back({"StopSoundPlayback", {0x00, 0x0C}, {0x02, 0x0C, 0x00},
                  [] { return wire::opcode_only_command(wire::kStopSoundPlayback); }});
  // 600000 is 0x000927C0, sent as C0 27 09 00. The limit is put into the brick's state first, so
  // the row does not rest on the simulator's default.
  rows.push_back({"KeepAlive", {0x00, 0x0D}, {0x02, 0x0D, 0x00, 0xC0, 0x27, 0x09, 0x00},
                  [] { return wire::opcode_only_command(wire::kKeepAlive); },
                  [](sim::SimBrick& b) { b.sound_program.sleep_limit_ms = 600000; },
                  [](ConstPiece reply) { EXPECT_EQ(wire::get(reply, wire::keep_alive::kSleepLimit), 600000u); }});
  rows.push_back({"LsGetStatus", {0x00, 0x0E, 0x03}, {0x02, 0x0E, 0x00, 0x02},
                  [] { return wire::port_query_command(wire::kLsGetStatus, 3); },
                  [](sim::SimBrick& b) {
                    // The port is set up by hand as type 0x0B with a finished transfer of two
                    // bytes, so no LS WRITE has to run first and no bus timing enters the result.
                    b.sensors.port[3] = {0x0B, 0x00};
                    b.lowspeed.port[3].state = sim::BusState::Ready;
                    b.lowspeed.port[3].count = 2;
                  },
                  [](ConstPiece reply) { EXPECT_EQ(wire::get(reply, wire::ls_get_status::kBytesReady), 2u); }});
  // The encoder takes port, data, bytes to send and bytes to expect; on the wire both counts come
  // before the data: 03, then 02 and 01, then the bus bytes 02 42.
  rows.push_back({"LsWrite", {0x00, 0x0F, 0x03, 0x02, 0x01, 0x02, 0x42}, {0x02, 0x0F, 0x00},
                  [] {
                    // This array is gone once the lambda returns, so the returned body has to hold
                    // its own copy of the bytes.
                    const uint8_t bus[] = {0x02, 0x42};
                    return wire::ls_write_command(3, bus, 2, 1);
                  },
                  [](sim::SimBrick& b) { b.sensors.port[3] = {0x0B, 0x00}; }});
  // The data part has a fixed size of 16 bytes whatever the count says: two that were read and 14
  // zeros of padding. A reader must take the count, here 2, and not the telegram's length.
  rows.push_back({"LsRead", {0x00, 0x10, 0x03},
                  cat({{0x02, 0x10, 0x00, 0x02, 0x2A, 0x07}, Bytes(14, 0)}),
                  [] { return wire::port_query_command(wire::kLsRead, 3); },
                  [](sim::SimBrick& b) {
                    b.sensors.port[3] = {0x0B, 0x00};
                    sim::LowSpeedPort& port = b.lowspeed.port[3];
                    port.state = sim::BusState::Ready;
                    port.count = 2;
                    port.data[0] = 0x2A;
                    port.data[1] = 0x07;
                  },
                  [](ConstPiece reply) {
                    EXPECT_EQ(wire::get(reply, wire::ls_read::kBytesRead), 2u);
                    // Checks the second byte, not the first, so a data offset that is wrong by one
                    // shows up.
                    EXPECT_EQ(reply.at(wire::ls_read::kData)[1], 0x07);
                  }});
  // The name comes back in a full 20-byte field padded with zeros, and the reader has to stop at
  // the first zero byte to get Tune.rxe.
  rows.push_back({"GetCurrentProgramName", {0x00, 0x11}, cat({{0x02, 0x11, 0x00}, text("Tune.rxe", 20)}),
                  [] { return wire::opcode_only_command(wire::kGetCurrentProgramName); },
                  [](sim::SimBrick& b) { b.sound_program.running_program = "Tune.rxe"; },
                  [](ConstPiece reply) {
                    EXPECT_EQ(wire::get_name(reply, wire::get_current_program_name::kName), "Tune.rxe");
                  }});

  // ---- System commands -------------------------------------------------------
  rows.push_back({"OpenRead", cat({{0x01, 0x80}, text("Golden.rxe", 20)}),
                  {0x02, 0x80, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00},
                  [] { return wire::file_name_command(wire::kOpenRead, "Golden.rxe"); },
                  [](sim::SimBrick& b) { store_file(b, "Golden.rxe", kGoldenData); },
                  [](ConstPiece reply) {
                    // Handle 0 is free again because store_file closed the file it wrote.
                    EXPECT_EQ(wire::get(reply, wire::open_reply::kHandle), 0u);
                    EXPECT_EQ(wire::get(reply, wire::open_reply::kSize), 5u);
                  }});
  // 300 needs two bytes, 0x012C, so the row shows the byte order of the size field: 2C 01 00 00.
  rows.push_back({"OpenWrite", cat({{0x01, 0x81}, text("New.rxe", 20), {0x2C, 0x01, 0x00, 0x00}}),
                  {0x02, 0x81, 0x00, 0x00},
                  [] { return wire::file_name_size_command(wire::kOpenWrite, "New.rxe", 300); }});
  // Asks for three of the five stored bytes, so the reply must hold the count that was asked for
  // and not the file's size.
  rows.push_back({"Read", {0x01, 0x82, 0x00, 0x03, 0x00}, {0x02, 0x82, 0x00, 0x00, 0x03, 0x00, 0x10, 0x20, 0x30},
                  [] { return wire::read_command_body(0, 3); },
                  [](sim::SimBrick& b) {
                    store_file(b, "Golden.rxe", kGoldenData);
                    // The file has to be opened again for reading; this open yields the handle 0
                    // that the command names.
                    expect_ok(b, cat({{0x01, 0x80}, text("Golden.rxe", 20)}));
                  },
                  [](ConstPiece reply) {
                    EXPECT_EQ(wire::get(reply, wire::read_reply::kCount), 3u);
                    EXPECT_EQ(reply.at(wire::read_reply::kData)[2], 0x30);
                  }});
  // The set-up opens the file with a declared size of 2, just enough for the two bytes written.
  // The reply returns the handle and the number of bytes taken, not the data.
  rows.push_back({"Write", {0x01, 0x83, 0x00, 0xAA, 0xBB}, {0x02, 0x83, 0x00, 0x00, 0x02, 0x00},
                  [] {
                    const uint8_t data[] = {0xAA, 0xBB};
                    return wire::write_command_body(0, data, 2);
                  },
                  [](sim::SimBrick& b) { expect_ok(b, cat({{0x01, 0x81}, text("New.rxe", 20), {0x02, 0, 0, 0}})); },
                  [](ConstPiece reply) { EXPECT_EQ(wire::get(reply, wire::write_reply::kCount), 2u); }});
  // An open handle must exist for the close to succeed. store_file leaves none behind, so the
  // set-up opens the file once more.
  rows.push_back({"Close", {0x01, 0x84, 0x00}, {0x02, 0x84, 0x00, 0x00},
                  [] { return wire::handle_command_body(wire::kClose, 0); },
                  [](sim::SimBrick& b) {
                    store_file(b, "Golden.rxe", kGoldenData);
                    expect_ok(b, cat({{0x01, 0x80}, text("Golden.rxe", 20)}));
                  }});
  // The reply repeats the name of the deleted file in a full 20-byte field.
  rows.push_back({"Delete", cat({{0x01, 0x85}, text("Golden.rxe", 20)}),
                  cat({{0x02, 0x85, 0x00}, text("Golden.rxe", 20)}),
                  [] { return wire::file_name_command(wire::kDelete, "Golden.rxe"); },
                  [](sim::SimBrick& b) { store_file(b, "Golden.rxe", kGoldenData); },
                  [](ConstPiece reply) { EXPECT_EQ(wire::get_name(reply, wire::delete_reply::kName), "Golden.rxe"); }});
  rows.push_back({"FindFirst", cat({{0x01, 0x86}, text("*.rxe", 20)}),
                  cat({{0x02, 0x86, 0x00, 0x00}, text("First.rxe", 20), {0x05, 0x00, 0x00, 0x00}}),
                  [] { return wire::file_name_command(wire::kFindFirst, "*.rxe"); },
                  [](sim::SimBrick& b) {
                    // Files the new brick carries might match *.rxe before First.rxe does, so the
                    // flash is emptied before the two files are stored.
                    known_state(b);
                    store_file(b, "First.rxe", kGoldenData);
                    store_file(b, "Second.rxe", {0x01, 0x02});
                  },
                  [](ConstPiece reply) {
                    const wire::FoundFile found = wire::get_found_file(reply);
                    EXPECT_EQ(found.handle, 0);
                    EXPECT_EQ(found.name, "First.rxe");
                    EXPECT_EQ(found.size, 5u);
                  }});
  // The search goes on from the handle that the FIND FIRST in the set-up took, which is 0. The two
  // files differ in size, 5 and 2, so a reply that mixes name and size would be noticed.
  rows.push_back({"FindNext", {0x01, 0x87, 0x00},
                  cat({{0x02, 0x87, 0x00, 0x00}, text("Second.rxe", 20), {0x02, 0x00, 0x00, 0x00}}),
                  [] { return wire::handle_command_body(wire::kFindNext, 0); },
                  [](sim::SimBrick& b) {
                    known_state(b);
                    store_file(b, "First.rxe", kGoldenData);
                    store_file(b, "Second.rxe", {0x01, 0x02});
                    expect_ok(b, cat({{0x01, 0x86}, text("*.rxe", 20)}));
                  },
                  [](ConstPiece reply) {
                    const wire::FoundFile found = wire::get_found_file(reply);
                    EXPECT_EQ(found.name, "Second.rxe");
                    EXPECT_EQ(found.size, 2u);
                  }});
  // Firmware 1.28 with protocol 1.124: minor before major.
  rows.push_back({"GetFirmwareVersion", {0x01, 0x88}, {0x02, 0x88, 0x00, 0x7C, 0x01, 0x1C, 0x01},
                  [] { return wire::command_body(wire::kGetFirmwareVersion, wire::kSystemOpcodeOnlyLength); }, {},
                  [](ConstPiece reply) {
                    const wire::FirmwareVersion v = wire::get_firmware_version(reply);
                    EXPECT_EQ(v.protocol_major, 1);
                    EXPECT_EQ(v.protocol_minor, 124);
                    EXPECT_EQ(v.firmware_major, 1);
                    EXPECT_EQ(v.firmware_minor, 28);
                  }});
  rows.push_back({"OpenWriteLinear", cat({{0x01, 0x89}, text("Linear.rxe", 20), {0x40, 0x00, 0x00, 0x00}}),
                  {0x02, 0x89, 0x00, 0x00},
                  [] { return wire::file_name_size_command(wire::kOpenWriteLinear, "Linear.rxe", 64); }});
  rows.push_back({"OpenWriteData", cat({{0x01, 0x8B}, text("Log.rdt", 20), {0x64, 0x00, 0x00, 0x00}}),
                  {0x02, 0x8B, 0x00, 0x00},
                  [] { return wire::file_name_size_command(wire::kOpenWriteData, "Log.rdt", 100); }});
  // Opcode 0x8B makes store_file write a data file, and the declared 100 leaves room behind the
  // five bytes. The size field of this reply holds the room left, 95 or 0x5F, whereas in OPEN READ
  // the same field holds the file's length.
  rows.push_back({"OpenAppendData", cat({{0x01, 0x8C}, text("Log.rdt", 20)}),
                  {0x02, 0x8C, 0x00, 0x00, 0x5F, 0x00, 0x00, 0x00},
                  [] { return wire::file_name_command(wire::kOpenAppendData, "Log.rdt"); },
                  // 5 of 100 bytes written: 95 left.
                  [](sim::SimBrick& b) { store_file(b, "Log.rdt", kGoldenData, 0x8B, 100); },
                  [](ConstPiece reply) { EXPECT_EQ(wire::get(reply, wire::open_reply::kSize), 95u); }});
  // Shared by both module rows and tied to known_state: id 0x00020001 as 01 00 02 00, size 0x0C48
  // as 48 0C 00 00 and the map size 0x90 in only two bytes. A change there has to be made here
  // too.
  const Bytes output_module = cat({text("Output.mod", 20), {0x01, 0x00, 0x02, 0x00, 0x48, 0x0C, 0x00, 0x00, 0x90, 0x00}});
  // The full name has to pick Output.mod although Input.mod comes before it in the list.
  rows.push_back({"RequestFirstModule", cat({{0x01, 0x90}, text("Output.mod", 20)}),
                  cat({{0x02, 0x90, 0x00, 0x00}, output_module}),
                  [] { return wire::file_name_command(wire::kRequestFirstModule, "Output.mod"); }, known_state,
                  [](ConstPiece reply) {
                    const wire::FoundModule found = wire::get_found_module(reply);
                    EXPECT_EQ(found.handle, 0);
                    EXPECT_EQ(found.name, "Output.mod");
                    EXPECT_EQ(found.id, 0x00020001u);
                    EXPECT_EQ(found.size, 0x0C48u);
                    EXPECT_EQ(found.io_map_size, 0x90);
                  }});
  // The pattern in the set-up matches both modules and stops at Input.mod, so the next one must be
  // Output.mod.
  rows.push_back({"RequestNextModule", {0x01, 0x91, 0x00}, cat({{0x02, 0x91, 0x00, 0x00}, output_module}),
                  [] { return wire::handle_command_body(wire::kRequestNextModule, 0); },
                  [](sim::SimBrick& b) {
                    known_state(b);
                    expect_ok(b, cat({{0x01, 0x90}, text("*.mod", 20)}));
                  }});
  // The search in the set-up is what opens module handle 0; on a brick without it there would be
  // nothing to close.
  rows.push_back({"CloseModuleHandle", {0x01, 0x92, 0x00}, {0x02, 0x92, 0x00, 0x00},
                  [] { return wire::handle_command_body(wire::kCloseModuleHandle, 0); },
                  [](sim::SimBrick& b) {
                    known_state(b);
                    expect_ok(b, cat({{0x01, 0x90}, text("*.mod", 20)}));
                  }});
  // The command carries module id, offset 4 and count 3, each low byte first. The reply has no
  // offset, only id, count and the bytes, which are A4 A5 A6 by known_state's fill.
  rows.push_back({"ReadIoMap", {0x01, 0x94, 0x01, 0x00, 0x02, 0x00, 0x04, 0x00, 0x03, 0x00},
                  {0x02, 0x94, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xA4, 0xA5, 0xA6},
                  [] { return wire::read_io_map_command_body(0x00020001, 4, 3); }, known_state,
                  [](ConstPiece reply) {
                    EXPECT_EQ(wire::get(reply, wire::io_map_reply::kModuleId), 0x00020001u);
                    EXPECT_EQ(wire::get(reply, wire::io_map_reply::kCount), 3u);
                    EXPECT_EQ(reply.at(wire::io_map_reply::kData)[0], 0xA4);
                  }});
  // Offset and count are both 2 here, followed by the data. The reply ends after the count and
  // carries no data, which is why the length test adds nothing for this opcode.
  rows.push_back({"WriteIoMap", {0x01, 0x95, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x11, 0x22},
                  {0x02, 0x95, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00},
                  [] {
                    const uint8_t data[] = {0x11, 0x22};
                    return wire::write_io_map_command_body(0x00020001, 2, data, 2);
                  },
                  known_state,
                  [](ConstPiece reply) { EXPECT_EQ(wire::get(reply, wire::io_map_reply::kCount), 2u); }});
  // This field has 16 bytes, one more than the name field in the device info reply, so a name of
  // 15 characters still has its zero byte here.
  rows.push_back({"SetBrickName", cat({{0x01, 0x98}, text("Golden", 16)}), {0x02, 0x98, 0x00},
                  [] { return wire::set_brick_name_command("Golden"); }});
  // A name of all 15 characters fills its field; then the address, the
  // spare byte, the signal strength and the free flash (128 KiB, empty).
  rows.push_back({"GetDeviceInfo", {0x01, 0x9B},
                  cat({{0x02, 0x9B, 0x00}, text("GOLDEN-BRICK-15", 15),
                       {0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C}, {0x00}, {0x00, 0x00, 0x00, 0x00},
                       {0x00, 0x00, 0x02, 0x00}}),
                  [] { return wire::command_body(wire::kGetDeviceInfo, wire::kSystemOpcodeOnlyLength); },
                  [](sim::SimBrick& b) {
                    // Free flash is only the full 128 KiB, 131072 or 0x00020000, while no file is
                    // stored, so the flash is emptied first.
                    known_state(b);
                    b.name = "GOLDEN-BRICK-15";
                    const uint8_t address[] = {0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C};
                    std::memcpy(b.bt_address, address, sizeof address);
                  },
                  [](ConstPiece reply) {
                    const wire::DeviceInfo info = wire::get_device_info(reply);
                    EXPECT_EQ(info.name, "GOLDEN-BRICK-15");
                    EXPECT_EQ(Bytes(info.address, info.address + 6), (Bytes{0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C}));
                    EXPECT_EQ(info.free_flash, 131072u);
                  }});
  return rows;
}

// Rows print as their names in test output.
void PrintTo(const GoldenRow& row, std::ostream* out) { *out << row.name; }

// Each row runs through the three tests below: the encoder, the reply readers and the simulated
// brick, all against the same literal bytes.
class GoldenTable : public ::testing::TestWithParam<GoldenRow> {};

TEST_P(GoldenTable, EncoderWritesTheCommandBytes) {
  const GoldenRow& row = GetParam();
  const wire::CommandBody body = row.encode();
  // The body starts at the opcode, so the type byte at offset 0 of the row's command is skipped.
  EXPECT_EQ(Bytes(body.bytes, body.bytes + body.length), Bytes(row.command.begin() + 1, row.command.end()));
}

TEST_P(GoldenTable, ReplyLengthAndFieldsReadBack) {
  const GoldenRow& row = GetParam();
  const uint8_t opcode = row.command[1];
  // The type byte of the command picks the table of reply lengths. The rows use only 0x00 for
  // direct and 0x01 for system commands, both of which ask for a reply.
  const std::size_t length = row.command[0] == wire::kDirectReply ? wire::direct_reply_length(opcode)
                                                                  : wire::system_reply_length(opcode);
  // READ and READ IO MAP: the fixed part, then the data (3 bytes in both rows).
  const bool carries_data = row.command[0] == wire::kSystemReply && (opcode == wire::kRead || opcode == wire::kReadIoMap);
  // The length functions describe successful replies, so a row with another status, such as 0xEC,
  // is not measured.
  if (row.reply[2] == wire::kSuccess) {
    // READ shows the sum: 6 fixed bytes up to the count plus 3 of data make 9; for READ IO MAP it
    // is 9 + 3 = 12. A new row for either opcode with another data length would need this 3
    // changed.
    EXPECT_EQ(length + (carries_data ? 3 : 0), row.reply.size());
  }
  // The readers use offsets counted from the type byte, so the piece starts at the beginning of
  // the telegram and is given that origin.
  if (row.decode) row.decode(wire::ConstPiece{row.reply.data(), wire::kTelegramOrigin});
}

// Every row gets a brick of its own, so handles, files and modules from one row cannot change the
// reply of another.
TEST_P(GoldenTable, SimulatedBrickAnswersTheReplyBytes) {
  const GoldenRow& row = GetParam();
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  // The set-up works on the initialised brick and must come before the command. The check is for
  // rows that passed {} as their setup: calling an empty std::function throws.
  if (row.setup) row.setup(brick);
  // EXPECT and not ASSERT, so a mismatch still lets the brick be released below.
  EXPECT_EQ(reply_of(brick, row.command), row.reply);
  sim::sim_release(brick);
}

// The row names become part of the test names, so GoogleTest needs them unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Opcodes, GoldenTable, ::testing::ValuesIn(golden_rows()),
                         [](const ::testing::TestParamInfo<GoldenRow>& info) { return std::string(info.param.name); });

// The driver's own readers of the brick's figures, fed the golden replies.
TEST(GoldenDriver, ReadsVersionsAndDeviceInfoFromTheGoldenReplies) {
  BrickConnection link;
  auto script = testing_support::attach_recording(link);
  // The scripted replies are used in order, so the version request has to be sent before the
  // device info request. The signal bytes are 11 22 33 44 here, where the table's row has only
  // zeros, so their order is checked too.
  script->replies = {{0x02, 0x88, 0x00, 0x7C, 0x01, 0x1C, 0x01},
                     cat({{0x02, 0x9B, 0x00}, text("GOLDEN-BRICK-15", 15), {0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C},
                          {0x00}, {0x11, 0x22, 0x33, 0x44}, {0x00, 0x00, 0x02, 0x00}})};
  uint8_t versions[4] = {};
  // The driver gives out major before minor while the wire has minor first: 7C 01 1C 01 must come
  // out as 1, 124, 1, 28.
  link.device->get_firmware_version(versions[0], versions[1], versions[2], versions[3], link.status);
  EXPECT_EQ(link.status.code, 0);
  EXPECT_EQ(Bytes(versions, versions + 4), (Bytes{1, 124, 1, 28}));

  // One byte more than the field's 15, because a name that fills the field brings no zero byte and
  // the string comparison below needs one.
  char name[16] = {};
  uint8_t address[6] = {};
  uint8_t signal[4] = {};
  uint32_t free_flash = 0;
  link.device->get_device_info(name, address, signal, free_flash, link.status);
  EXPECT_EQ(link.status.code, 0);
  EXPECT_STREQ(name, "GOLDEN-BRICK-15");
  EXPECT_EQ(Bytes(address, address + 6), (Bytes{0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(Bytes(signal, signal + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(free_flash, 131072u);
  // Each call must send exactly one telegram, with the type byte 0x01 in front of the opcode and
  // nothing after it.
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x01, 0x88}, {0x01, 0x9B}}));
  link_close(link);
}

}  // namespace
