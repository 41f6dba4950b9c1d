// The layout half of the ABI record (the exported names are the other,
// tarvik/libtarvik.symbols): the size and alignment of every public type a
// program holds by value. A field added to or taken from one of them breaks
// programs built against the library, so it fails here; a change meant to
// happen goes with a new ABI namespace and SONAME, and new figures.
#include <gtest/gtest.h>

#include <tarvik/tarvik.h>

namespace {

struct Layout {
  const char* type;
  std::size_t size, alignment;
  std::size_t recorded_size, recorded_alignment;
};

TEST(FacadeAbi, PublicTypesKeepTheirRecordedLayout) {
  if (sizeof(void*) != 8) GTEST_SKIP() << "the figures are those of a 64-bit Linux";
  const Layout layouts[] = {
      {"Settings", sizeof(tarvik::Settings), alignof(tarvik::Settings), 216, 8},
      {"Context", sizeof(tarvik::Context), alignof(tarvik::Context), 16, 8},
      {"Usb", sizeof(tarvik::Usb), alignof(tarvik::Usb), 32, 8},
      {"Serial", sizeof(tarvik::Serial), alignof(tarvik::Serial), 32, 8},
      {"Tcp", sizeof(tarvik::Tcp), alignof(tarvik::Tcp), 40, 8},
      {"Bluetooth", sizeof(tarvik::Bluetooth), alignof(tarvik::Bluetooth), 32, 8},
      {"Sim", sizeof(tarvik::Sim), alignof(tarvik::Sim), 32, 8},
      {"BrickSpec", sizeof(tarvik::BrickSpec), alignof(tarvik::BrickSpec), 48, 8},
      {"Candidate", sizeof(tarvik::Candidate), alignof(tarvik::Candidate), 160, 8},
      {"SearchResult", sizeof(tarvik::SearchResult), alignof(tarvik::SearchResult), 48, 8},
      {"PlaceNote", sizeof(tarvik::PlaceNote), alignof(tarvik::PlaceNote), 64, 8},
      {"Error", sizeof(tarvik::Error), alignof(tarvik::Error), 56, 8},
      {"Result<void>", sizeof(tarvik::Result<void>), alignof(tarvik::Result<void>), 56, 8},
      {"DeviceInfo", sizeof(tarvik::DeviceInfo), alignof(tarvik::DeviceInfo), 64, 8},
      {"Version", sizeof(tarvik::Version), alignof(tarvik::Version), 8, 4},
      {"DrivePorts", sizeof(tarvik::DrivePorts), alignof(tarvik::DrivePorts), 8, 4},
      {"RobotPose", sizeof(tarvik::RobotPose), alignof(tarvik::RobotPose), 40, 8},
      {"UploadOptions", sizeof(tarvik::UploadOptions), alignof(tarvik::UploadOptions), 72, 8},
      {"FileEntry", sizeof(tarvik::FileEntry), alignof(tarvik::FileEntry), 40, 8},
      {"ModuleEntry", sizeof(tarvik::ModuleEntry), alignof(tarvik::ModuleEntry), 48, 8},
      {"Motor", sizeof(tarvik::Motor), alignof(tarvik::Motor), 24, 8},
      {"Sensor", sizeof(tarvik::Sensor), alignof(tarvik::Sensor), 24, 8},
      {"Brick", sizeof(tarvik::Brick), alignof(tarvik::Brick), 16, 8},
  };
  for (const Layout& layout : layouts) {
    EXPECT_EQ(layout.size, layout.recorded_size) << layout.type;
    EXPECT_EQ(layout.alignment, layout.recorded_alignment) << layout.type;
  }
}

}  // namespace
