// brickdrv: our driver layer. A search finds bricks (USB first, then the
// entries of TARVIK_BRICKS); a device is one open brick.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/coarse_clock.h"
#include "driver/driver_codes.h"
#include "driver/driver_status.h"
#include "driver/keep_alive_schedule.h"
#include "driver/telegram_exchange.h"
#include "driver/transport.h"
#include "driver/device_search.h"

namespace brickdrv {

class DriverContext;
class DriverDeviceSearch;
class StopFlag;
class DriverFile;
class DriverFileSearch;
class DriverModule;
class DriverModuleSearch;
struct DeviceObjects;

class DriverDevice {
 public:
  // Takes over an open link; resource_name is what the search reported.
  // With a context, telegrams are traced there, and the brick counts as open
  // at place_key, with the Bluetooth address it gave (see
  // DriverContext::note_open_place), until the device goes.
  DriverDevice(std::unique_ptr<Transport> link, std::string resource_name, DriverContext* context = nullptr,
               std::string place_key = {}, const std::string& bluetooth_address = {});
  DriverDevice(const DriverDevice&) = delete;
  DriverDevice& operator=(const DriverDevice&) = delete;

  // Starts a search through context (device_search.h): bricks attached by
  // USB (and simulated bricks) always; Bluetooth-framed entries only when
  // search_bluetooth is not 0, each given a few seconds to answer. No brick
  // is kept open: get_device opens the one at the search's position. On
  // failure returns null (nothing to release) with kNoBrickFound in status;
  // report, when given, receives why each place held nothing.
  static DriverDeviceSearch* create_device_search(DriverContext& context, uint16_t search_bluetooth,
                                                  uint32_t bluetooth_seconds, DriverStatus& status,
                                                  SearchReport* report = nullptr);
  static void destroy_device_search(DriverDeviceSearch* search);  // null is fine
  static void destroy_device(DriverDevice* device);               // null is fine

  // Sends one direct command (cmd starts at the opcode; the type byte is added
  // from reply_wanted). With reply_wanted, the reply from its echoed opcode on
  // (the 0x02 byte stripped) goes to reply, never more than reply_length bytes.
  // Returns the number of reply bytes stored, or for a command without reply
  // the number of command bytes sent; 0 on failure.
  uint32_t send_direct_command(uint16_t reply_wanted, const uint8_t* cmd, uint32_t cmd_length,
                               uint8_t* reply, uint32_t reply_length, DriverStatus& status);

  void get_firmware_version(uint8_t& protocol_major, uint8_t& protocol_minor, uint8_t& firmware_major,
                            uint8_t& firmware_minor, DriverStatus& status);

  // name: 16 bytes (15 characters and a zero); address: 6; signal: 4.
  void get_device_info(char* name, uint8_t* bluetooth_address, uint8_t* signal_strength,
                       uint32_t& free_flash, DriverStatus& status);

  void set_name(const char* name, DriverStatus& status);

  // One system command (body starts at the opcode) with its reply; a reply
  // status other than success becomes brick_status_code. Used by the file and
  // module objects. Returns 0 or a negative code, also written to status.
  int system_command(const uint8_t* body, std::size_t length, ReplyTelegram& reply, DriverStatus& status);

  // One whole telegram as a client sent it (type byte first), for a program
  // that passes telegrams through; the reply (0x02 first) goes to reply when
  // the type asks for one, whatever its status byte says. Returns 0 or a
  // negative code, also written to status.
  int pass_telegram(const uint8_t* telegram, std::size_t length, ReplyTelegram& reply, DriverStatus& status);

  // A system command sent without a reply (the brick answers nothing).
  int system_command_no_reply(const uint8_t* body, std::size_t length, DriverStatus& status);

  // True once the link is known to be gone (unplugged, switched off, closed).
  bool link_gone() const;

  // True on a link that can lose a telegram (paced_transport.h): what must
  // arrive is sent with a reply asked there.
  bool link_may_drop() const;

  // From here on no send or reply wait takes longer than ms (0: the medium's
  // own time-out), so a program that is ending cannot hang on a silent brick.
  void limit_waits_ms(int ms) { wait_limit_ms_ = ms; }

  // How long a reply may take on this device's medium (0 without a link).
  int reply_timeout_ms() const { return link_ ? link_->reply_timeout_ms() : 0; }

  // ---- Keep-alive (keep_alive_schedule.h) ---------------------------------
  // Whenever none went out for the interval, a KEEPALIVE without reply goes
  // out before the next telegram, so a long run, poll or transfer keeps the
  // brick on; a program that waits without sending asks
  // ms_until_keep_alive when to call keep_alive_if_due. The interval starts
  // as the context's keepalive_s (off without a context).
  void keep_alive_every_ms(int ms) { keep_alive_.set_interval_ms(ms); }
  // Milliseconds until one is due (0: now); -1 when keep-alive is off.
  int ms_until_keep_alive() const { return keep_alive_.ms_until_due(KeepAliveSchedule::Clock::now()); }
  // Sends the KEEPALIVE when one is due: true then, with its outcome in status.
  bool keep_alive_if_due(DriverStatus& status);

  const std::string& resource_name() const { return resource_name_; }

  // The flag that ends this device's waits early (null: none); kept alive
  // by the device.
  void watch_stop(std::shared_ptr<const StopFlag> stop);
  DriverContext* context() const { return context_; }

  // ---- Files and modules on the brick (driver_device_objects.cpp) ----------
  // The objects are the caller's until given back to a destroy call, which
  // closes any handle the brick gave them. The destroy calls are static so
  // that an object can still be freed after its device is gone: destroying the
  // device closes the brick handles its objects hold and leaves the objects
  // detached, so every later operation on them fails with kNoDevice (and does
  // not touch the brick). Creates return null with a failure code.
  DriverFile* create_file(const char* name, DriverStatus& status);  // no brick call
  static void destroy_file(DriverFile* file);                       // null is fine
  DriverFileSearch* create_file_search(const char* pattern, DriverStatus& status);
  static void destroy_file_search(DriverFileSearch* search);        // null is fine
  // Finds the module by name; an id other than 0 must match the brick's. The
  // object reports the brick's own figures.
  DriverModule* create_module(const char* name, uint32_t module_id, uint32_t module_size,
                              uint32_t io_map_size, DriverStatus& status);
  static void destroy_module(DriverModule* module);                 // null is fine
  DriverModuleSearch* create_module_search(const char* pattern, DriverStatus& status);
  static void destroy_module_search(DriverModuleSearch* search);    // null is fine
  ~DriverDevice();  // closes the brick handles of live objects, then detaches them

 private:
  std::shared_ptr<DeviceObjects> objects_;  // made at the first create
  DeviceObjects& objects();
  void close_objects();  // the brick handles of live objects, then detaches them
  // ---- End of files and modules ---------------------------------------------

 private:
  // Every telegram of this device goes through here.
  int exchange(uint8_t type, const uint8_t* body, std::size_t length, bool want_reply, ReplyTelegram& reply);
  // The KEEPALIVE that fell due, sent at now (no reply asked).
  int send_keep_alive(KeepAliveSchedule::Clock::time_point now);
  int traced(int result) const;  // notes a failed exchange in the trace

  std::unique_ptr<Transport> link_;
  std::string resource_name_;
  DriverContext* context_ = nullptr;
  std::string place_key_;
  std::shared_ptr<const StopFlag> stop_;
  int wait_limit_ms_ = 0;
  KeepAliveSchedule keep_alive_;
  std::chrono::nanoseconds coarse_lag_ = CoarseClock::lag();
};

class DriverDeviceSearch {
 public:
  DriverDeviceSearch(DriverContext& context, std::vector<BrickCandidate> found)
      : context_(context), found_(std::move(found)) {}

  // The resource name at the current position (at most 255 characters and a
  // zero) into name (256 bytes). Past the end: name unchanged, a failure code.
  void get_name(char* name, DriverStatus& status);
  // Moves to the next brick; from the last one it fails with kSearchExhausted.
  void advance(DriverStatus& status);
  // Opens the brick at the current position, that one alone. Null with a
  // failure code when there is none or it cannot be opened.
  DriverDevice* get_device(DriverStatus& status);

  std::size_t size() const { return found_.size(); }
  const std::vector<BrickCandidate>& candidates() const { return found_; }

 private:
  DriverContext& context_;
  std::vector<BrickCandidate> found_;
  std::size_t position_ = 0;
};

}  // namespace brickdrv
