/*
 * Runs the driver's file, file search and module objects against a simulated brick and compares
 * the telegrams they cause. Objects are created through the device and handed back to its destroy
 * functions, which close a brick handle that is still open. One test fixes the exact bytes and
 * order of a whole session; the other shows that bad arguments fail with a code before anything is
 * sent. Both depend on the link's record of sent telegrams, which is emptied where the set-up
 * traffic would get in the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver_codes.h"
#include "driver/driver_file.h"
#include "driver/driver_file_search.h"
#include "driver/driver_module.h"
#include "driver/driver_module_search.h"
#include "support/sim_link.h"

using brickdrv::DriverDevice;
using brickdrv::DriverStatus;
using testing_support::SimLink;
using Bytes = std::vector<uint8_t>;

namespace {

// Names travel in a fixed field of 20 bytes filled up with zeros: "*.rdt" behind a two-byte head
// gives 22 bytes in all.
Bytes with_name(Bytes head, const std::string& name) {
  head.insert(head.end(), name.begin(), name.end());
  head.resize(head.size() + 20 - name.size(), 0);
  return head;
}

}  // namespace

TEST(DriverObjects, SearchAndModuleTelegramsByteForByte) {
  SimLink s;
  DriverStatus status;
  auto* search = s.link.device->create_file_search("*.rdt", status);
  ASSERT_NE(search, nullptr);
  search->advance(status);  // only one data file: the search runs out
  EXPECT_EQ(status.code, brickdrv::brick_status_code(0x87));
  DriverDevice::destroy_file_search(search);  // the brick closed it already

  // Creating the object sends nothing; the first telegram with this name is the open.
  brickdrv::DriverFile* file = s.link.device->create_file("Readings.rdt", status);
  file->open_for_data_append(status);
  // The refusal comes from the brick, not from the driver, so a DELETE telegram does appear in the
  // expected list.
  file->remove(status);  // refused while open
  EXPECT_EQ(status.code, brickdrv::brick_status_code(0x8B));
  DriverDevice::destroy_file(file);

  auto* modules = s.link.device->create_module_search("*.mod", status);
  modules->advance(status);
  brickdrv::DriverModule* output = modules->get_module(status);
  // The module was taken from the search before this and must stay usable after the search and its
  // handle are gone.
  DriverDevice::destroy_module_search(modules);
  const uint8_t two[2] = {0xAB, 0xCD};
  output->write_io_map(0x21, 2, two, status);
  EXPECT_EQ(status.code, 0);
  DriverDevice::destroy_module(output);

  const std::vector<Bytes> expected = {
      with_name({0x01, 0x86}, "*.rdt"),        // FIND FIRST
      {0x01, 0x87, 0x00},                       // FIND NEXT
      with_name({0x01, 0x8C}, "Readings.rdt"),  // OPEN APPEND DATA
      with_name({0x01, 0x85}, "Readings.rdt"),  // DELETE
      {0x01, 0x84, 0x00},                       // CLOSE at destroy
      with_name({0x01, 0x90}, "*.mod"),         // REQUEST FIRST MODULE
      {0x01, 0x91, 0x00},                       // REQUEST NEXT MODULE
      {0x01, 0x92, 0x00},                       // CLOSE MODULE HANDLE at destroy
      {0x01, 0x95, 0x01, 0x00, 0x02, 0x00, 0x21, 0x00, 0x02, 0x00, 0xAB, 0xCD},  // WRITE IO MAP
  };
  EXPECT_EQ(s.script->sent, expected);
  // Comparing telegrams would not show a handle that the brick still holds, so its own table is
  // checked too.
  EXPECT_TRUE(s.all_brick_handles_free());
}

TEST(DriverObjects, RefusedArgumentsStayOffTheWire) {
  SimLink s;
  DriverStatus status;
  // The cast gives the list one element type; a bare nullptr among string literals would not
  // compile. The 20-character name would leave no room for a closing zero in the name field, and
  // the wildcard that a search accepts is refused for a single file.
  for (const char* name : {static_cast<const char*>(nullptr), "", "a-name-of-20-chars.x", "new\nline.txt", "*.rxe"}) {
    EXPECT_EQ(s.link.device->create_file(name, status), nullptr);
    EXPECT_EQ(status.code, brickdrv::kBadArgument);
  }
  brickdrv::DriverFile* file = s.link.device->create_file("Demo.rxe", status);
  file->open_for_read(status);
  uint8_t byte = 0;
  // Drops the telegrams of the open, so that the check for an empty list covers only the two
  // refused calls.
  s.forget();
  EXPECT_EQ(file->read(&byte, -1, status), 0u);
  EXPECT_EQ(status.code, brickdrv::kBadArgument);
  EXPECT_EQ(file->write(&byte, 1, status), 0u);  // open for reading only
  EXPECT_EQ(status.code, brickdrv::kNotOpen);
  EXPECT_TRUE(s.script->sent.empty());
  DriverDevice::destroy_file(file);

  // Offsets and counts must fit the 16-bit fields of the I/O map commands.
  auto* modules = s.link.device->create_module_search("Output.mod", status);
  brickdrv::DriverModule* output = modules->get_module(status);
  DriverDevice::destroy_module_search(modules);
  s.forget();
  EXPECT_EQ(output->read_io_map(0x10000, 1, &byte, status), 0u);
  EXPECT_EQ(status.code, brickdrv::kBadArgument);
  // The offset 0xFFFF fits on its own, but the second byte would lie at 0x10000, so offset and
  // count have to be checked together.
  EXPECT_EQ(output->write_io_map(0xFFFF, 2, &byte, status), 0u);
  EXPECT_EQ(status.code, brickdrv::kBadArgument);
  EXPECT_TRUE(s.script->sent.empty());
  DriverDevice::destroy_module(output);
}
