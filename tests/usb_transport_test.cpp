// The USB transport and the USB search without hardware: libusb's calls are
// scripted through the UsbApi seam.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/driver_codes.h"
#include "driver/telegram_exchange.h"
#include "driver/usb_transport.h"
#include "link/brick_connection.h"
#include "support/scoped_link.h"
#include "support/test_context.h"
#include "support/scripted_usb.h"

using brickdrv::UsbSession;
using brickdrv::UsbTransport;
using testing_support::BulkStep;
using testing_support::ScriptedUsb;
using testing_support::ScriptedUsbDevice;
using testing_support::ScriptedUsbScope;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr unsigned char kOut = 0x01;
constexpr unsigned char kIn = 0x82;

// Keeps TARVIK_BRICKS out of the way: the search sees USB only.
class NoListedBricks {
 public:
  NoListedBricks() {
    if (const char* value = std::getenv("TARVIK_BRICKS")) saved_ = value, had_ = true;
    unsetenv("TARVIK_BRICKS");
  }
  ~NoListedBricks() {
    if (had_) setenv("TARVIK_BRICKS", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
  bool had_ = false;
};

class UsbTransportTest : public ::testing::Test {
 protected:
  UsbTransportTest() : scope_(usb_), device_(usb_.add(1, 4)) {
    int error = 0;
    auto session = brickdrv::open_usb_session(error);
    transport_ = std::make_unique<UsbTransport>(session, testing_support::scripted_handle(device_), 1, 4);
  }

  // GET FIRMWARE VERSION through the transport, as the driver core sends it.
  int exchange(brickdrv::ReplyTelegram& reply) {
    const uint8_t body[] = {0x88};
    return brickdrv::exchange_telegram(*transport_, 0x01, body, 1, true, reply);
  }

  ScriptedUsb usb_;
  ScriptedUsbScope scope_;
  ScriptedUsbDevice& device_;
  std::unique_ptr<UsbTransport> transport_;
};

const Bytes kFirmwareReply = {0x02, 0x88, 0x00, 0x7C, 0x01, 0x1C, 0x01};

}  // namespace

TEST_F(UsbTransportTest, OneTelegramPerBulkTransferWithoutLengthPrefix) {
  usb_.steps = {{kOut, 0, {}}, {kIn, 0, kFirmwareReply}};
  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(exchange(reply), 0);
  EXPECT_EQ(Bytes(reply.bytes, reply.bytes + reply.length), kFirmwareReply);
  ASSERT_EQ(usb_.calls.size(), 2u);
  EXPECT_EQ(usb_.calls[0].endpoint, kOut);
  EXPECT_EQ(usb_.calls[0].data, (Bytes{0x01, 0x88}));
  EXPECT_EQ(usb_.calls[1].endpoint, kIn);
  EXPECT_FALSE(transport_->gone());
}

TEST_F(UsbTransportTest, ReplyAfterAnEmptyTransferOrBehindALateOne) {
  // The first IN transfer times out empty; the reply comes with the second.
  usb_.steps = {{kOut, 0, {}}, {kIn, LIBUSB_ERROR_TIMEOUT, {}}, {kIn, 0, kFirmwareReply}};
  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(exchange(reply), 0);
  EXPECT_EQ(reply.length, kFirmwareReply.size());

  // A reply to an earlier command that came too late is passed over.
  usb_.steps = {{kOut, 0, {}}, {kIn, 0, {0x02, 0x9B, 0x00}}, {kIn, 0, kFirmwareReply}};
  ASSERT_EQ(exchange(reply), 0);
  EXPECT_EQ(reply.bytes[1], 0x88);
}

TEST_F(UsbTransportTest, TimeOutsKeepDataThatArrivedAndReportTheRest) {
  // Data that moved as the IN transfer timed out is the reply all the same.
  usb_.steps = {{kOut, 0, {}}, {kIn, LIBUSB_ERROR_TIMEOUT, kFirmwareReply}};
  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(exchange(reply), 0);
  EXPECT_EQ(reply.length, kFirmwareReply.size());

  // A telegram only partly sent cannot be completed.
  usb_.steps = {{kOut, LIBUSB_ERROR_TIMEOUT, {}, 1}};
  EXPECT_EQ(exchange(reply), brickdrv::kTimeout);

  // Nothing at all within the time-out, made of several short transfers:
  // libusb retries EINTR inside one transfer, so none may wait long.
  usb_.steps = {{kOut, 0, {}}};
  usb_.calls.clear();
  uint8_t buffer[64];
  ASSERT_EQ(transport_->send(kFirmwareReply.data(), 2, 100), 0);
  EXPECT_EQ(transport_->receive(buffer, sizeof buffer, 600), brickdrv::kTimeout);
  ASSERT_GE(usb_.calls.size(), 3u);
  for (const auto& call : usb_.calls) EXPECT_LE(call.timeout_ms, 250u) << "one transfer waits the whole time-out";
  EXPECT_FALSE(transport_->gone());
}

TEST_F(UsbTransportTest, UnplugMidExchangeFailsEveryLaterCommandAtOnce) {
  usb_.steps = {{kOut, 0, {}}, {kIn, LIBUSB_ERROR_NO_DEVICE, {}}};
  brickdrv::ReplyTelegram reply;
  EXPECT_EQ(exchange(reply), brickdrv::kLinkClosed);
  EXPECT_TRUE(transport_->gone());
  const std::size_t calls = usb_.calls.size();
  EXPECT_EQ(exchange(reply), brickdrv::kLinkClosed);
  const uint8_t tone[] = {0x80, 0x03, 0x0B, 0x02, 0x64, 0x00};
  EXPECT_EQ(transport_->send(tone, sizeof tone, 100), brickdrv::kLinkClosed);
  EXPECT_EQ(usb_.calls.size(), calls) << "libusb was asked again after the unplug";
}

TEST_F(UsbTransportTest, InputOutputErrorCountsAsUnplugOnlyWhenTheBrickIsGone) {
  usb_.steps = {{kOut, LIBUSB_ERROR_IO, {}}};
  brickdrv::ReplyTelegram reply;
  EXPECT_EQ(exchange(reply), brickdrv::kIoError);
  EXPECT_FALSE(transport_->gone());

  device_.attached = false;  // no longer listed
  usb_.steps = {{kOut, LIBUSB_ERROR_IO, {}}};
  EXPECT_EQ(exchange(reply), brickdrv::kLinkClosed);
  EXPECT_TRUE(transport_->gone());
}

TEST_F(UsbTransportTest, StalledEndpointIsClearedAndTriedOnce) {
  usb_.steps = {{kOut, LIBUSB_ERROR_PIPE, {}}, {kOut, 0, {}}, {kIn, LIBUSB_ERROR_PIPE, {}}, {kIn, 0, kFirmwareReply}};
  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(exchange(reply), 0);
  EXPECT_EQ(usb_.cleared_halts, (std::vector<unsigned char>{kOut, kIn}));
  EXPECT_EQ(usb_.calls[1].data, (Bytes{0x01, 0x88})) << "the retry sends the same telegram";

  usb_.steps = {{kOut, LIBUSB_ERROR_PIPE, {}}, {kOut, LIBUSB_ERROR_PIPE, {}}};
  EXPECT_EQ(exchange(reply), brickdrv::kStalled);
  EXPECT_FALSE(transport_->gone());
}

TEST(UsbDriverCodes, EachLibusbFailureHasACodeAndMessageOfItsOwn) {
  const std::pair<int, int> table[] = {
      {LIBUSB_ERROR_ACCESS, brickdrv::kNoAccess},   {LIBUSB_ERROR_NO_DEVICE, brickdrv::kLinkClosed},
      {LIBUSB_ERROR_BUSY, brickdrv::kBusy},         {LIBUSB_ERROR_TIMEOUT, brickdrv::kTimeout},
      {LIBUSB_ERROR_PIPE, brickdrv::kStalled},      {LIBUSB_ERROR_IO, brickdrv::kIoError},
      {LIBUSB_ERROR_OVERFLOW, brickdrv::kReplyTooLong},
  };
  std::vector<std::string> messages;
  for (const auto& [libusb_error, code] : table) {
    EXPECT_EQ(brickdrv::usb_driver_code(libusb_error), code) << libusb_error;
    messages.push_back(brickdrv::driver_code_message(code));
  }
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(std::unique(messages.begin(), messages.end()), messages.end());
}

class UsbSearchTest : public ::testing::Test {
 protected:
  UsbSearchTest() : scope_(usb_) {
    sim::SimConfig config;
    config.name = "ALPHA";
    sim::sim_init(alpha_, config);
    config.name = "BETA";
    sim::sim_init(beta_, config);
  }
  ~UsbSearchTest() override {
    sim::sim_release(alpha_);
    sim::sim_release(beta_);
  }

  NoListedBricks no_list_;
  ScriptedUsb usb_;
  ScriptedUsbScope scope_;
  sim::SimBrick alpha_;
  sim::SimBrick beta_;
};

TEST_F(UsbSearchTest, FindsAttachedBricksInBusOrderByTheirNames) {
  usb_.add(2, 3, &beta_);
  usb_.add(1, 9).product = 0x0003;  // another device of the same vendor
  usb_.add(1, 12, &alpha_);
  brickdrv::DriverStatus status;
  testing_support::TestContext context;
  auto* search = brickdrv::DriverDevice::create_device_search(context, 0, 1, status);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->size(), 2u);
  char name[256];
  search->get_name(name, status);
  EXPECT_STREQ(name, "USB::ALPHA::001.012");
  search->advance(status);
  search->get_name(name, status);
  EXPECT_STREQ(name, "USB::BETA::002.003");
  EXPECT_TRUE(usb_.auto_detach_asked);
  // Each brick was opened to learn its name and closed again: the search
  // holds none, and the other device was never opened.
  for (const auto& device : usb_.devices) EXPECT_FALSE(device->open || device->claimed);
  EXPECT_EQ(usb_.contexts, 0) << "the search kept its libusb context";
  brickdrv::DriverDevice::destroy_device_search(search);
  for (const auto& device : usb_.devices) EXPECT_FALSE(device->open) << "a handle was left open";
  EXPECT_EQ(usb_.contexts, 0) << "the libusb context was not released";
}

TEST_F(UsbSearchTest, NoPermissionOrBusyBrickIsToldOnStandardErrorOnly) {
  struct Case {
    int open_result;
    int claim_result;
    const char* told;
  };
  const Case cases[] = {
      {LIBUSB_ERROR_ACCESS, 0, "udev rule 70-tarvik.rules"},
      {0, LIBUSB_ERROR_ACCESS, "udev rule 70-tarvik.rules"},
      {0, LIBUSB_ERROR_BUSY, "close that program"},
  };
  for (const Case& c : cases) {
    usb_.devices.clear();
    ScriptedUsbDevice& brick = usb_.add(1, 5, &alpha_);
    brick.open_result = c.open_result;
    brick.claim_result = c.claim_result;
    testing_support::ScopedLink scoped_link;
    BrickConnection& link = scoped_link.link;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(link_open_usb(link));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // told through the context, not written
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = scoped_link.context.said();
    EXPECT_TRUE(status_fatal(link.status));
    EXPECT_EQ(link.device, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(c.told), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(brick.open) << "a handle was left open";
  }
}

TEST_F(UsbSearchTest, UnpluggedBrickFailsCleanlyAndIsFoundAgainWhenBack) {
  ScriptedUsbDevice& brick = usb_.add(1, 5, &alpha_);
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb(link));
  uint8_t reply[6];  // opcode, status, sleep time limit
  const uint8_t keep_alive[] = {0x0D};
  link.device->send_direct_command(1, keep_alive, 1, reply, sizeof reply, link.status);
  ASSERT_TRUE(status_ok(link.status));

  brick.attached = false;
  link.device->send_direct_command(1, keep_alive, 1, reply, sizeof reply, link.status);
  EXPECT_EQ(link.status.code, brickdrv::kLinkClosed);
  EXPECT_FALSE(link_is_open(link));
  const std::size_t calls = usb_.calls.size();
  link.device->send_direct_command(0, keep_alive, 1, nullptr, 0, link.status);
  EXPECT_EQ(link.status.code, brickdrv::kLinkClosed);
  EXPECT_EQ(usb_.calls.size(), calls);

  EXPECT_FALSE(link_open_usb(link)) << "nothing is plugged in";
  // Plugged in again: a new address on the same bus.
  ScriptedUsbDevice& back = usb_.add(1, 6, &alpha_);
  ASSERT_TRUE(link_open_usb(link));
  EXPECT_EQ(link.device->resource_name(), "USB::ALPHA::001.006");
  EXPECT_TRUE(back.claimed);
  link_close(link);
  EXPECT_FALSE(back.open);
  EXPECT_FALSE(brick.open) << "the unplugged brick's handle was not closed";
}

TEST_F(UsbSearchTest, NoUsbAtAllFindsNothing) {
  usb_.init_result = LIBUSB_ERROR_OTHER;
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  EXPECT_FALSE(link_open_usb(link));
  EXPECT_EQ(link.status.code, brickdrv::kNoBrickFound);
}

// A poll repeats one opcode: a reply that came after its request timed out
// must not answer the next request, or every later reading is one behind.
TEST_F(UsbTransportTest, LateReplyIsDrainedBeforeTheNextRequest) {
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  device_.brick = &brick;
  const uint8_t port0[] = {0x00, 0x07, 0x00};  // GET INPUT VALUES, port 1 and 2
  const uint8_t port1[] = {0x00, 0x07, 0x01};
  // The first request goes out, its reply is not there in time...
  usb_.steps = {{kOut, 0, {}}};
  uint8_t buffer[64];
  ASSERT_EQ(transport_->send(port0, sizeof port0, 100), 0);
  EXPECT_EQ(transport_->receive(buffer, sizeof buffer, 20), brickdrv::kTimeout);
  // ...and lands on the IN endpoint afterwards.
  device_.pending.push_back(sim::sim_handle(brick, port0, sizeof port0));

  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(brickdrv::exchange_telegram(*transport_, 0x00, port1 + 1, 2, true, reply), 0);
  EXPECT_EQ(reply.bytes[3], 0x01) << "command answered with the reading of port " << int(reply.bytes[3]);
  EXPECT_TRUE(device_.pending.empty());

  // In step again: after one more look (the exchange after a time-out is
  // not trusted), requests cost no drain.
  ASSERT_EQ(brickdrv::exchange_telegram(*transport_, 0x00, port0 + 1, 2, true, reply), 0);
  usb_.calls.clear();
  ASSERT_EQ(brickdrv::exchange_telegram(*transport_, 0x00, port0 + 1, 2, true, reply), 0);
  EXPECT_EQ(reply.bytes[3], 0x00);
  ASSERT_FALSE(usb_.calls.empty());
  EXPECT_EQ(usb_.calls.front().endpoint, kOut) << "a drain after an exchange in step";

  // A brick that keeps sending holds the next request back only so long.
  usb_.steps = {{kOut, 0, {}}};
  ASSERT_EQ(transport_->send(port0, sizeof port0, 100), 0);
  EXPECT_EQ(transport_->receive(buffer, sizeof buffer, 5), brickdrv::kTimeout);
  for (int i = 0; i < 100; ++i) device_.pending.push_back(sim::sim_handle(brick, port0, sizeof port0));
  usb_.calls.clear();
  transport_->discard_pending();
  EXPECT_LE(usb_.calls.size(), std::size_t{brickdrv::kUsbDrainMs / brickdrv::kUsbDrainSliceMs * 4});
  device_.brick = nullptr;
  sim::sim_release(brick);
}

// The sleep timer over USB: the switched-off brick leaves the bus, and the
// link is gone at once, not after a time-out.
TEST_F(UsbTransportTest, BrickThatSwitchesItselfOffLeavesTheBus) {
  sim::SimBrick brick;
  sim::SimConfig config;
  config.latency.sleep_ms = 1000;
  sim::sim_init(brick, config);
  device_.brick = &brick;
  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(exchange(reply), 0);
  brick.start -= std::chrono::seconds(2);  // two seconds pass without a KEEPALIVE
  EXPECT_EQ(exchange(reply), brickdrv::kLinkClosed);
  EXPECT_TRUE(transport_->gone());
  EXPECT_FALSE(device_.attached);
  device_.brick = nullptr;
  sim::sim_release(brick);
}

// A late reply that comes only after the drain answers the request after it
// (the two look alike); that request's own reply must not then answer the
// next one too: the next request drains again, so at most one reading is
// off, not every one after it.
TEST_F(UsbTransportTest, LateReplyAfterTheDrainShiftsNoLaterReading) {
  auto reading = [](uint8_t tag) { return Bytes{0x02, 0x07, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, tag, 0x00}; };
  const uint8_t poll[] = {0x07, 0x00};
  brickdrv::ReplyTelegram reply;
  // A times out; it comes while B waits, B's own reply after it.
  usb_.steps = {{kOut, 0, {}}, {kIn, LIBUSB_ERROR_TIMEOUT, {}}};
  uint8_t buffer[64];
  ASSERT_EQ(transport_->send(poll, sizeof poll, 100), 0);
  while (!usb_.steps.empty()) transport_->receive(buffer, sizeof buffer, 1);
  usb_.steps = {{kIn, LIBUSB_ERROR_TIMEOUT, {}}, {kOut, 0, {}}, {kIn, 0, reading(0xA1)}};
  ASSERT_EQ(brickdrv::exchange_telegram(*transport_, 0x00, poll, 2, true, reply), 0);
  // C: B's reading waits on the endpoint and is read away first; C gets its own.
  usb_.steps = {{kIn, 0, reading(0xB2)}, {kIn, LIBUSB_ERROR_TIMEOUT, {}}, {kOut, 0, {}}, {kIn, 0, reading(0xC3)}};
  usb_.calls.clear();
  ASSERT_EQ(brickdrv::exchange_telegram(*transport_, 0x00, poll, 2, true, reply), 0);
  EXPECT_EQ(reply.bytes[8], 0xC3) << "command answered with reading tag " << std::hex << int(reply.bytes[8]);
  ASSERT_FALSE(usb_.calls.empty());
  EXPECT_EQ(usb_.calls.front().endpoint, kIn) << "no drain before the request after a doubtful exchange";
}

// Polls that time out one after another each owe a reply, and all of them
// can land before the next request: the drain reads every one away (the
// first came just as a slice of the drain timed out), so the next poll gets
// its own reading, not a late one for the same port.
TEST_F(UsbTransportTest, EveryLateReplyOfSeveralTimeOutsIsDrained) {
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  const uint8_t poll[] = {0x00, 0x07, 0x00};  // GET INPUT VALUES, port 1
  auto late_reading = [&](uint8_t tag) {
    Bytes reply = sim::sim_handle(brick, poll, sizeof poll);
    reply[12] = tag;  // the scaled value: no reading of an empty port has it
    return reply;
  };
  const Bytes own = sim::sim_handle(brick, poll, sizeof poll);
  uint8_t buffer[64];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(transport_->discard_pending(), 0);  // as each exchange starts
    usb_.steps = {{kOut, 0, {}}};
    ASSERT_EQ(transport_->send(poll, sizeof poll, 100), 0);
    ASSERT_EQ(transport_->receive(buffer, sizeof buffer, 20), brickdrv::kTimeout);
  }
  usb_.steps = {{kIn, LIBUSB_ERROR_TIMEOUT, late_reading(0xA1)}};
  device_.pending = {late_reading(0xB2), late_reading(0xC3)};
  device_.brick = &brick;

  brickdrv::ReplyTelegram reply;
  ASSERT_EQ(brickdrv::exchange_telegram(*transport_, 0x00, poll + 1, 2, true, reply), 0);
  EXPECT_EQ(Bytes(reply.bytes, reply.bytes + reply.length), own)
      << "answered with the late reading tagged " << std::hex << int(reply.bytes[12]);
  EXPECT_TRUE(device_.pending.empty());
  device_.brick = nullptr;
  sim::sim_release(brick);
}
