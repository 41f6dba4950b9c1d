// Each failure the layers report reads as one stable kind: the driver's
// codes, a brick's status byte, and the results of files/, whose numbers no
// longer stand for two failures at once.
#include <gtest/gtest.h>

#include "driver/driver_codes.h"
#include "driver/failure_kind.h"
#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "files/file_failure.h"

using brickdrv::FailureKind;

TEST(FailureKind, DriverCodesAndBrickStatusBytes) {
  const std::pair<int32_t, FailureKind> cases[] = {
      {0, FailureKind::none},
      {brickdrv::kNoBrickFound, FailureKind::no_brick_found},
      {brickdrv::kLinkClosed, FailureKind::link_closed},
      {brickdrv::kOutOfStep, FailureKind::link_closed},
      {brickdrv::kTimeout, FailureKind::timeout},
      {brickdrv::kWrongOpcode, FailureKind::bad_reply},
      {brickdrv::kInterrupted, FailureKind::interrupted},
      {brickdrv::kBusy, FailureKind::busy},
      {-999, FailureKind::unknown},
  };
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(brickdrv::failure_of_driver_code(code).kind, kind) << code;
    EXPECT_FALSE(brickdrv::failure_of_driver_code(code).brick_status) << code;
  }
  // 0x87 "file not found", and both ends of the status range.
  for (const uint8_t status : {uint8_t{0x87}, uint8_t{0x00}, uint8_t{0xFF}}) {
    const brickdrv::FailureRecord record = brickdrv::failure_of_driver_code(brickdrv::brick_status_code(status));
    EXPECT_EQ(record.kind, FailureKind::brick_status) << int(status);
    EXPECT_EQ(record.brick_status, status);
  }
  EXPECT_STREQ(brickdrv::failure_kind_name(FailureKind::brick_status), "brick_status");
  // A checked command's result: a status byte when positive, a code when negative.
  EXPECT_EQ(brickdrv::failure_of_checked_result(0xEC).brick_status, 0xEC);
  EXPECT_EQ(brickdrv::failure_of_checked_result(brickdrv::kLinkClosed).kind, FailureKind::link_closed);
  EXPECT_EQ(brickdrv::failure_of_checked_result(0).kind, FailureKind::none);
}

TEST(FailureKind, FileResultsOfOneFamilyAreApartAndADriverCodeMakesThemExact) {
  EXPECT_NE(kFileBadMode, kFileRefused);
  EXPECT_NE(kIterFailed, kIterBadType);
  EXPECT_EQ(failure_of_files_result(FilesFamily::file, kFileBadMode).kind, FailureKind::bad_argument);
  EXPECT_EQ(failure_of_files_result(FilesFamily::file, kFileRefused).kind, FailureKind::refused);
  EXPECT_EQ(failure_of_files_result(FilesFamily::file, kFileNotOpen).kind, FailureKind::not_open);
  EXPECT_EQ(failure_of_files_result(FilesFamily::file_iterator, kIterBadType).kind, FailureKind::bad_argument);
  EXPECT_EQ(failure_of_files_result(FilesFamily::file_iterator, kIterNoSearch).kind, FailureKind::no_device);
  const brickdrv::FailureRecord missing =
      failure_of_files_result(FilesFamily::file, kFileOpenFailed, brickdrv::brick_status_code(0x87));
  EXPECT_EQ(missing.kind, FailureKind::brick_status);
  EXPECT_EQ(missing.brick_status, 0x87);
  EXPECT_EQ(failure_of_files_result(FilesFamily::file, kFileOk).kind, FailureKind::none);
}
