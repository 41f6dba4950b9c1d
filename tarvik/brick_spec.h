/// \file
/// Which brick to open, by medium: each spec names exactly one brick (or,
/// left empty, the first its medium finds), and opening it opens that brick
/// alone. `tarvik::find()` lists the candidates of a context without
/// keeping any of them open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tarvik/context.h>
#include <tarvik/error.h>
#include <tarvik/export.h>
#include <tarvik/result.h>

namespace tarvik {
inline namespace v0 {

/// A brick on the USB bus: by its name or its serial number (the twelve hex
/// digits of its Bluetooth address), or, empty, the first one found.
struct Usb {
  std::string name_or_serial;  ///< matched whole, never in part
};

/// A brick behind a serial port or pseudo-terminal (a paired brick's
/// /dev/rfcomm0, `tarvik-sim --pty`).
struct Serial {
  std::string path;  ///< the device file
};

/// A brick (or `tarvik-sim --listen`, or a server sharing a brick) over TCP.
struct Tcp {
  std::string host;        ///< a name or an address
  std::uint16_t port = 0;  ///< 1 to 65535
};

/// A paired brick over Bluetooth: its address ("00:16:53:0A:0B:0C") or the
/// name it was paired under.
struct Bluetooth {
  std::string address_or_name;  ///< matched whole, never in part
};

/// A simulated brick inside this program. Bricks of one name in one context
/// are one brick: a second open finds what the first left (files, motors).
struct Sim {
  std::string name = "NXT";  ///< the brick's name, 1 to 15 printable characters
};

/// Any one of the specs.
using BrickSpec = std::variant<Usb, Serial, Tcp, Bluetooth, Sim>;

namespace detail {
struct FoundPlace;
}  // namespace detail

/// A brick a search found, not held open.
struct Candidate {
  std::string medium;         ///< where: "usb", "serial", "tcp", "bt" or "sim"
  std::string name;           ///< the brick's own name ("NXT")
  std::string resource_name;  ///< where it was found ("USB::NXT::1-4", "SIM::NXT::0")
  BrickSpec spec;             ///< names this brick again (for a program to keep)
  /// The library's own record of the place, so that Brick::open of the
  /// candidate goes straight there and checks that the same brick answers.
  std::shared_ptr<const detail::FoundPlace> place;
};

/// What one search found: the candidates in search order (USB first, then
/// the entries of Settings::bricks, then paired Bluetooth bricks), and why
/// each place without one held nothing usable. The report's lines also go
/// to the context's log handler at LogLevel::debug.
struct SearchResult {
  std::vector<Candidate> candidates;  ///< may be empty
  SearchReport report;                ///< one note per place that held nothing usable
};

/// Picks one of a search's candidates by its index in found.candidates, or
/// none (std::nullopt); for Brick::open.
using BrickChoice = std::function<std::optional<std::size_t>(const SearchResult& found)>;

/// The reason of the report's note on a brick in firmware-update mode (USB
/// 03eb:6124, the brick ticks): there, but not usable until it gets
/// firmware. The note's place reads "a brick in firmware-update mode is on
/// USB 1-2", with the place the kernel gives it after "USB ".
inline constexpr std::string_view kNeedsFirmware = "it needs firmware before it can be used";

/// Searches every place the context's settings name.
TARVIK_EXPORT SearchResult find(const Context& context);

/// What a USB port reset did to one brick.
struct UsbReset {
  std::string place;    ///< where the brick was: "BUS.DEVICE" ("001.004")
  std::string failure;  ///< empty when the reset was done, else libusb's reason
};

/// A last resort for a brick on USB that answers nothing (left stuck by a
/// process killed mid-command): resets the USB port of every brick on USB,
/// which starts its USB side afresh as plugging it in again would. A find()
/// after it opens the bricks anew. One record per brick, in bus order; none
/// when no brick is on USB.
TARVIK_EXPORT std::vector<UsbReset> reset_usb_bricks(const Context& context);

/// The spec as text, the way Settings::bricks writes an entry
/// ("tcp:localhost:4242", "sim:ALPHA", "usb:NXT").
TARVIK_EXPORT std::string to_string(const BrickSpec& spec);

/// Reads one entry as Settings::bricks writes it, plus `usb` and
/// `usb:NAME_OR_SERIAL`; Errc::bad_argument for text that names no medium.
TARVIK_EXPORT Result<BrickSpec> parse_spec(std::string_view text);

}  // namespace v0
}  // namespace tarvik
