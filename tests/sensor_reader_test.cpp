// The library's reading path: the ultrasonic mode set once per port and
// connection, a reading in as few telegrams as the sensor allows.
#include <gtest/gtest.h>

#include "commands/sensor_reader.h"
#include "driver/driver_codes.h"
#include "driver/paced_transport.h"
#include "support/lowspeed_script.h"

using namespace testing_support;

namespace {

// All expected telegrams address port 2. The two selects differ in their first byte alone: 0x80
// goes unanswered, while 0x00 brings a reply that the script has to supply.
const Bytes kModeWrite = {0x00, 0x0F, 0x02, 0x03, 0x00, 0x02, 0x41, 0x02};
const Bytes kSelectNoReply = {0x80, 0x0F, 0x02, 0x02, 0x01, 0x02, 0x42};
const Bytes kSelectWithReply = {0x00, 0x0F, 0x02, 0x02, 0x01, 0x02, 0x42};
const Bytes kStatus = {0x00, 0x0E, 0x02};
const Bytes kRead = {0x00, 0x10, 0x02};

// Byte 2 of a reply is its status. The reply is taken by value, so the caller's copy stays as it
// was; it must hold at least three bytes.
Bytes with_status(Bytes reply, uint8_t status) {
  reply[2] = status;
  return reply;
}

// Each test gets a new reader that has set no mode yet, which is why the expected telegrams begin
// with kModeWrite.
struct SensorReaderTest : RecordedLinkTest {
  SensorReader reader;
};

TEST_F(SensorReaderTest, ModeIsWrittenOnceThenEachReadingIsAnUnansweredSelectAndARead) {
  // Three replies serve five telegrams, because the two selects sent with 0x80 take none from the
  // queue.
  script->replies = {ls_write_ack(), ls_read_reply(1, {87}), ls_read_reply(1, {90})};
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 87);
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 90);
  EXPECT_TRUE(status_ok(link.status));
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kModeWrite, kSelectNoReply, kRead, kSelectNoReply, kRead}));
}

TEST_F(SensorReaderTest, APendingTransactionIsPolledWithoutWritingAgain) {
  // Status 0x20 means the transaction is still pending. The read meets it first, then one status
  // poll; the second poll reports one byte ready, and the read is repeated without a new select.
  script->replies = {ls_write_ack(), with_status(ls_read_reply(0, {0}), 0x20), with_status(ls_status_reply(0), 0x20),
                     ls_status_reply(1), ls_read_reply(1, {42})};
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 42);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kModeWrite, kSelectNoReply, kRead, kStatus, kStatus, kRead}));
}

TEST_F(SensorReaderTest, AWriteThatBroughtNothingBackIsSentAgainAskingForItsReply) {
  // The first read succeeds but carries no bytes, so there is nothing to poll for. The select is
  // repeated in the form with a reply, which uses up the second write acknowledgement before the
  // read that brings 33.
  script->replies = {ls_write_ack(), ls_read_reply(0, {0}), ls_write_ack(), ls_read_reply(1, {33})};
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 33);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kModeWrite, kSelectNoReply, kRead, kSelectWithReply, kRead}));
}

TEST_F(SensorReaderTest, TheModeIsWrittenAgainAfterASetUpOrAReopenedLink) {
  script->replies = {ls_write_ack(), ls_read_reply(1, {1})};
  reader.read_ultrasonic(link, 2);
  script->replies = {ls_write_ack(), ls_read_reply(1, {2})};  // SETINPUTMODE has no reply
  script->sent.clear();
  // Setting the port up again makes the reader forget that the mode was written, so the mode write
  // follows even though the link never changed.
  ASSERT_TRUE(reader.set_up(link, 2, kSensorKindLowSpeed));
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 2);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x80, 0x05, 0x02, 0x0B, 0x00}, kModeWrite, kSelectNoReply, kRead}));

  // The BrickConnection object stays the same and just its device is replaced, so a reader that
  // remembered the mode by the connection's address alone would wrongly skip the mode write.
  link_close(link);
  auto reopened = attach_recording(link);  // a new device on the same connection
  reopened->replies = {ls_write_ack(), ls_read_reply(1, {3})};
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 3);
  EXPECT_EQ(reopened->sent, (std::vector<Bytes>{kModeWrite, kSelectNoReply, kRead}));
}

TEST_F(SensorReaderTest, AReadingCutShortIsFetchedAndThrownAwayBeforeTheNextWrite) {
  // With the queue empty after the mode write, the read fails and 255 is returned, while the
  // sensor's answer to the select may still be waiting on the brick.
  script->replies = {ls_write_ack()};  // the read gets no reply
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 255);
  EXPECT_FALSE(status_ok(link.status));
  link.status = {};
  script->sent.clear();
  // The 200 belongs to the earlier select. The reader fetches and drops it first, then selects and
  // reads 60. The mode write is not repeated, since that one had succeeded.
  script->replies = {ls_read_reply(1, {200}), ls_read_reply(1, {60})};
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 60);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kRead, kSelectNoReply, kRead}));
}

TEST_F(SensorReaderTest, FailuresGiveNothingSeenAndSayWhy) {
  struct Case {
    const char* what;
    std::vector<Bytes> replies;
    int32_t code;
  };
  const Case cases[] = {
      {"mode write refused", {with_status(ls_write_ack(), 0xE0)}, brickdrv::brick_status_code(0xE0)},
      {"read refused", {ls_write_ack(), with_status(ls_read_reply(0, {0}), 0xDD)}, brickdrv::brick_status_code(0xDD)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new reader for each case, so that neither a mode already set nor a reading left over from
    // the case before changes the telegrams.
    SensorReader fresh;
    link.status = {};
    script->replies.assign(c.replies.begin(), c.replies.end());
    EXPECT_EQ(fresh.read_ultrasonic(link, 2), 255);
    EXPECT_EQ(link.status.code, c.code);
  }
  link.status = {};
  // Valid ports are 0 to 3, so 4 is the first one to be refused.
  EXPECT_EQ(reader.read_ultrasonic(link, 4), 255);
  EXPECT_EQ(link.status.code, brickdrv::kBadArgument);
}

TEST(SensorReaderPaced, OnALinkThatCanLoseATelegramTheSelectAsksForItsReply) {
  BrickConnection link;
  auto script = std::make_shared<TransportScript>();
  // The device goes over to the link, while the script is shared, so the test can still inspect
  // what was sent. The pacing wrapper is what makes this link one that can lose a telegram.
  link_take_device(link, new brickdrv::DriverDevice(brickdrv::pace(make_recording_transport(script), 1), "TEST::NXT::0"));
  // One reply more than on the plain link: the second acknowledgement answers the select, which is
  // sent with 0x00 here.
  script->replies = {ls_write_ack(), ls_write_ack(), ls_read_reply(1, {87})};
  SensorReader reader;
  EXPECT_EQ(reader.read_ultrasonic(link, 2), 87);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kModeWrite, kSelectWithReply, kRead}));
  link_close(link);
}

TEST(SensorReaderSim, TheSimulatedSensorReadsInThreeTelegramsAReading) {
  SimLink sim;
  SensorReader reader;
  ASSERT_TRUE(reader.set_up(sim.link, 3, kSensorKindLowSpeed));
  sim.forget();
  for (int i = 0; i < 5; ++i) {
    const int cm = reader.read_ultrasonic(sim.link, 3);
    EXPECT_TRUE(status_ok(sim.link.status));
    EXPECT_GT(cm, 0);
    // 255 is what the reader returns when it has nothing, so a real distance must lie strictly
    // between 0 and 255.
    EXPECT_LT(cm, 255);
  }
  // Five readings at two telegrams each make exactly ten, which leaves no room for a mode write
  // among them.
  EXPECT_EQ(sim.script->sent.size(), 10u);  // a select and a read each (the read's reply makes three)
}

}  // namespace
