// The one seam between the driver core and a medium (USB, a serial port, TCP,
// RFCOMM, the simulated brick). Framing lives behind it; telegram logic lives
// in the driver core. All calls block for at most the time-out they are given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brickdrv {

class DriverContext;
class StopFlag;

class Transport {
 public:
  virtual ~Transport() = default;

  // Sends one whole telegram (type byte first, at most 64 bytes).
  // Returns 0, or a negative DriverCode (kLinkClosed, kTimeout, kIoError, ...).
  virtual int send(const uint8_t* telegram, std::size_t length, int timeout_ms) = 0;

  // Waits at most timeout_ms for one whole telegram and copies it to buffer
  // (capacity at least 64). Returns its length, or a negative DriverCode
  // (kTimeout, kLinkClosed, kBadFrameLength, kReplyTooLong, ...). Never writes
  // more than capacity bytes.
  virtual int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) = 0;

  // Drops whatever earlier exchanges left waiting (a reply that came too late).
  // Optional; does not block, and ends however much is waiting: more than a
  // few late replies' worth is a peer out of step (kOutOfStep, the link is
  // given up). Returns 0 or a negative DriverCode.
  virtual int discard_pending() { return 0; }

  // Told when an exchange ended in step: its command asked for no reply, or
  // the first telegram after it was its reply. Nothing of it is left to come
  // then, so the next discard_pending need not look in the medium. Optional.
  virtual void in_step() {}

  // True once the transport knows that the link is gone for good.
  virtual bool gone() const = 0;

  // How long a reply may take on this medium, in milliseconds.
  virtual int reply_timeout_ms() const = 0;

  // True on a link that can lose a telegram (the brick's Bluetooth link):
  // a command that must arrive, a stop, is sent with a reply asked there.
  virtual bool may_drop_telegrams() const { return false; }

  // The flag whose request ends this link's waits early (kInterrupted), and
  // the context that hears what the link has to say; either may be null. A
  // transport that wraps another passes them on.
  virtual void attach(const StopFlag* stop, const DriverContext* context) {
    stop_ = stop;
    context_ = context;
  }

 protected:
  const StopFlag* stop_ = nullptr;
  const DriverContext* context_ = nullptr;
};

}  // namespace brickdrv
