// A brick on an emulated USB bus under the real libusb: umockdev provides the
// sysfs entry and the device node, and answers the usbfs ioctls libusb makes
// from a simulated brick. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <umockdev.h>

#include "driver/driver_codes.h"
#include "link/brick_connection.h"
#include "sim/sim_brick.h"
#include "support/left_reply.h"
#include "support/scoped_link.h"
#include "umockdev/hang_guard.h"

namespace {

// Device, configuration, interface and two bulk endpoints, as a brick reports them.
const uint8_t kDescriptors[] = {
    18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x94, 0x06, 0x02, 0x00, 0x00, 0x00, 1, 2, 3, 1,
    9, 2, 32, 0, 1, 1, 0, 0xC0, 0,
    9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0,
    7, 5, 0x01, 2, 64, 0, 0,
    7, 5, 0x82, 2, 64, 0, 0,
};

struct EmulatedBrick {
  sim::SimBrick brick;
  std::mutex lock;
  std::deque<std::vector<uint8_t>> replies;     // waiting on the IN endpoint
  std::deque<UMockdevIoctlData*> done;          // URBs ready to be reaped
  UMockdevIoctlData* waiting_in = nullptr;      // an IN URB with no reply yet
  bool unplugged = false;
  int transfers = 0;
  int hold_replies = 0;                         // this many next replies are held back...
  std::deque<std::vector<uint8_t>> held;        // ...here, until the test lets them come late
};

void finish_in(EmulatedBrick& usb, UMockdevIoctlData* urb) {
  auto* u = reinterpret_cast<usbdevfs_urb*>(urb->data);
  GError* error = nullptr;
  UMockdevIoctlData* buffer =
      umockdev_ioctl_data_resolve(urb, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(u->buffer_length), &error);
  std::vector<uint8_t> reply = std::move(usb.replies.front());
  usb.replies.pop_front();
  const int n = std::min<int>(u->buffer_length, static_cast<int>(reply.size()));
  std::memcpy(buffer->data, reply.data(), static_cast<std::size_t>(n));
  u->actual_length = n;
  u->status = 0;
  usb.done.push_back(urb);
}

gboolean handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto& usb = *static_cast<EmulatedBrick*>(data);
  std::lock_guard<std::mutex> hold(usb.lock);
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  GError* error = nullptr;
  if (usb.unplugged && request != USBDEVFS_RELEASEINTERFACE && request != USBDEVFS_REAPURBNDELAY &&
      request != USBDEVFS_DISCARDURB) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      const guint32 caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
      UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof caps, &error);
      std::memcpy(out->data, &caps, sizeof caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_SUBMITURB: {
      UMockdevIoctlData* urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
      auto* u = reinterpret_cast<usbdevfs_urb*>(urb->data);
      ++usb.transfers;
      g_object_ref(urb);
      if (u->endpoint == 0x01) {
        UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urb, offsetof(usbdevfs_urb, buffer),
                                                                static_cast<gsize>(u->buffer_length), &error);
        auto reply = sim::sim_handle(usb.brick, buffer->data, static_cast<std::size_t>(u->buffer_length));
        if (!reply.empty() && usb.hold_replies > 0) {
          --usb.hold_replies;
          usb.held.push_back(std::move(reply));
        } else if (!reply.empty()) {
          usb.replies.push_back(std::move(reply));
        }
        u->actual_length = u->buffer_length;
        u->status = 0;
        usb.done.push_back(urb);
      } else if (!usb.replies.empty()) {
        finish_in(usb, urb);
      } else {
        usb.waiting_in = urb;
      }
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_DISCARDURB:
      if (usb.waiting_in) {
        reinterpret_cast<usbdevfs_urb*>(usb.waiting_in->data)->status = -ENOENT;
        usb.done.push_back(usb.waiting_in);
        usb.waiting_in = nullptr;
        umockdev_ioctl_client_complete(client, 0, 0);
      } else {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
      }
      return TRUE;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      if (usb.done.empty()) {
        umockdev_ioctl_client_complete(client, -1, usb.unplugged ? ENODEV : EAGAIN);
        return TRUE;
      }
      UMockdevIoctlData* urb = usb.done.front();
      usb.done.pop_front();
      // The argument points at the caller's pointer slot: it gets the URB's address.
      UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
      const gulong address = urb->client_addr;
      std::memcpy(slot->data, &address, sizeof address);
      umockdev_ioctl_client_complete(client, 0, 0);
      g_object_unref(urb);
      return TRUE;
    }
    default:
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return TRUE;
  }
}

// A USB device in the testbed at /devices/pci0000:00/usb1/1-PORT, bus 1,
// with the given descriptors (the ids in them must be the ids given).
bool add_usb_device(UMockdevTestbed* testbed, int port, int devnum, const char* vendor, const char* product,
                    const std::vector<uint8_t>& descriptors, std::string& why) {
  std::string hex;
  for (uint8_t byte : descriptors) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", byte);
    hex += two;
  }
  char node[32];
  std::snprintf(node, sizeof node, "bus/usb/001/%03d", devnum);
  const std::string record = "P: /devices/pci0000:00/usb1/1-" + std::to_string(port) + "\nN: " + node +
                             "\nE: DEVNAME=/dev/" + node + "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: BUSNUM=001\n"
                             "E: DEVNUM=" + std::string(node + 12) + "\nA: busnum=1\nA: devnum=" + std::to_string(devnum) +
                             "\nA: speed=12\nA: bConfigurationValue=1\nA: idVendor=" + vendor + "\nA: idProduct=" +
                             product + "\nH: descriptors=" + hex + "\n";
  GError* error = nullptr;
  if (umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) return true;
  why = error->message;
  g_error_free(error);
  return false;
}

// umockdev answers the device node's ioctls on a listener thread of its own,
// which calls handle_ioctl: the fixture needs no main loop, and so has no
// thread of its own to stop.
class BrickOnEmulatedUsb : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "umockdev")) << "run under umockdev-wrapper";
    sim::SimConfig config;
    config.name = "UMOCK";
    sim::sim_init(usb_.brick, config);
    testbed_ = umockdev_testbed_new();
    std::string why;
    ASSERT_TRUE(add_usb_device(testbed_, 1, 5, "0694", "0002", {std::begin(kDescriptors), std::end(kDescriptors)}, why))
        << why;
    GError* error = nullptr;
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(handle_ioctl), &usb_);
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed_, "/dev/bus/usb/001/005", handler_, &error)) << error->message;
    unsetenv("TARVIK_BRICKS");
  }

  void TearDown() override {
    if (!testbed_) return;
    g_clear_object(&handler_);
    g_clear_object(&testbed_);
    sim::sim_release(usb_.brick);
  }

  // Each test takes about a second; one stuck well past that fails here.
  testing_support::HangGuard hang_guard_{
      std::string("BrickOnEmulatedUsb.") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
      std::chrono::seconds(20)};
  EmulatedBrick usb_;
  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
};

}  // namespace

TEST_F(BrickOnEmulatedUsb, OpensTalksAndFailsCleanlyOnceUnplugged) {
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb(link)) << link.status.code;
  EXPECT_EQ(link.device->resource_name(), "USB::UMOCK::001.005");

  uint8_t protocol_major = 0, protocol_minor = 0, firmware_major = 0, firmware_minor = 0;
  link.device->get_firmware_version(protocol_major, protocol_minor, firmware_major, firmware_minor, link.status);
  ASSERT_TRUE(status_ok(link.status)) << link.status.code;
  EXPECT_EQ(firmware_major, 1);
  EXPECT_EQ(protocol_minor, 124);

  uint8_t reply[6];
  const uint8_t keep_alive[] = {0x0D};
  EXPECT_EQ(link.device->send_direct_command(1, keep_alive, 1, reply, sizeof reply, link.status), 6u);
  EXPECT_TRUE(status_ok(link.status)) << link.status.code;
  EXPECT_EQ(reply[0], 0x0D);

  {
    std::lock_guard<std::mutex> hold(usb_.lock);
    usb_.unplugged = true;
  }
  link.device->send_direct_command(1, keep_alive, 1, reply, sizeof reply, link.status);
  EXPECT_EQ(link.status.code, brickdrv::kLinkClosed);
  EXPECT_FALSE(link_is_open(link));
  const int transfers = usb_.transfers;
  link.device->send_direct_command(0, keep_alive, 1, nullptr, 0, link.status);
  EXPECT_EQ(link.status.code, brickdrv::kLinkClosed);
  EXPECT_EQ(usb_.transfers, transfers);
}

// A poll's reply that comes after its time-out is read away before the next
// request: every reading belongs to its own request, under the real libusb.
TEST_F(BrickOnEmulatedUsb, LateReplyDoesNotAnswerTheNextPoll) {
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb(link)) << link.status.code;
  uint8_t reply[15];                      // from the opcode on
  const uint8_t port0[] = {0x07, 0x00};  // GET INPUT VALUES
  const uint8_t port1[] = {0x07, 0x01};
  {
    std::lock_guard<std::mutex> hold(usb_.lock);
    usb_.hold_replies = 1;
  }
  link.device->send_direct_command(1, port0, 2, reply, sizeof reply, link.status);
  EXPECT_EQ(link.status.code, brickdrv::kTimeout);
  {
    std::lock_guard<std::mutex> hold(usb_.lock);
    ASSERT_EQ(usb_.held.size(), 1u);
    usb_.replies.push_back(std::move(usb_.held.front()));  // it comes after all
    usb_.held.clear();
  }
  EXPECT_EQ(link.device->send_direct_command(1, port1, 2, reply, sizeof reply, link.status), sizeof reply);
  ASSERT_TRUE(status_ok(link.status)) << link.status.code;
  EXPECT_EQ(reply[2], 0x01) << "command answered with the reading of port " << int(reply[2]);
  EXPECT_EQ(link.device->send_direct_command(1, port0, 2, reply, sizeof reply, link.status), sizeof reply);
  EXPECT_EQ(reply[2], 0x00);
}

// A brick waiting for firmware beside a working one, under the real libusb:
// it is named by the place the kernel gives it, and the working brick opens.
TEST_F(BrickOnEmulatedUsb, BrickInFirmwareUpdateModeIsNamedBesideAWorkingOne) {
  std::vector<uint8_t> descriptors(std::begin(kDescriptors), std::end(kDescriptors));
  descriptors[8] = 0xEB;  // idVendor 03eb, idProduct 6124
  descriptors[9] = 0x03;
  descriptors[10] = 0x24;
  descriptors[11] = 0x61;
  std::string why;
  ASSERT_TRUE(add_usb_device(testbed_, 2, 6, "03eb", "6124", descriptors, why)) << why;

  testing_support::ScopedLink scoped_link;
  ASSERT_TRUE(link_open_usb(scoped_link.link)) << scoped_link.link.status.code;
  const std::vector<std::string> notes = scoped_link.context.quiet();
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "a brick in firmware-update mode is on USB 1-2: it needs firmware before it can be used"),
            notes.end());
  EXPECT_EQ(scoped_link.link.device->resource_name(), "USB::UMOCK::001.005");
}

// A reply left on the IN endpoint by a process killed mid-exchange (here a
// GET DEVICE INFO answer from a brick of another name) is read away at
// open: the search names the brick by its own answer, under the real libusb.
TEST_F(BrickOnEmulatedUsb, ReplyLeftFromAnEarlierProcessIsDrainedAtOpen) {
  {
    std::lock_guard<std::mutex> hold(usb_.lock);
    usb_.replies.push_back(testing_support::device_info_reply_left_by("STALE"));
  }
  testing_support::ScopedLink scoped_link;
  ASSERT_TRUE(link_open_usb(scoped_link.link)) << scoped_link.link.status.code;
  EXPECT_EQ(scoped_link.link.device->resource_name(), "USB::UMOCK::001.005");
  std::lock_guard<std::mutex> hold(usb_.lock);
  EXPECT_TRUE(usb_.replies.empty());
}
