/*
 * Turns a BrickSpec into its one-line text and back, and passes a context's search on to
 * detail::search(). to_string() lets the variant pick the writer for its medium; parse_spec()
 * splits at the first colon, matches the prefix and builds the spec from what follows. Nothing is
 * opened or looked up while parsing, so a spec that parses may still name no brick.
 */
#include <tarvik/brick_spec.h>

#include <charconv>

#include "tarvik/impl/access.h"
#include "tarvik/impl/driver_bridge.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

namespace {

struct Texts {
  std::string operator()(const Usb& usb) const { return usb.name_or_serial.empty() ? "usb" : "usb:" + usb.name_or_serial; }
  std::string operator()(const Serial& serial) const { return "serial:" + serial.path; }
  std::string operator()(const Tcp& tcp) const {
    // An IPv6 address keeps its colons apart from the port's.
    const bool bare_v6 = tcp.host.find(':') != std::string::npos && tcp.host.front() != '[';
    return "tcp:" + (bare_v6 ? "[" + tcp.host + "]" : tcp.host) + ":" + std::to_string(tcp.port);
  }
  std::string operator()(const Bluetooth& bluetooth) const { return "bt:" + bluetooth.address_or_name; }
  std::string operator()(const Sim& sim) const { return "sim:" + sim.name; }
};

}  // namespace

std::string to_string(const BrickSpec& spec) { return std::visit(Texts{}, spec); }

Result<BrickSpec> parse_spec(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view prefix = text.substr(0, colon);
  const std::string rest(colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1));
  if (prefix == "usb") return BrickSpec{Usb{rest}};
  if (prefix == "sim") return BrickSpec{Sim{rest.empty() ? "NXT" : rest}};
  if (prefix == "serial" && !rest.empty()) return BrickSpec{Serial{rest}};
  if (prefix == "bt" && !rest.empty()) return BrickSpec{Bluetooth{rest}};
  if (prefix == "tcp") {
    const std::size_t last = rest.rfind(':');
    std::string host = rest.substr(0, last == std::string::npos ? 0 : last);
    // Undoes the brackets to_string() adds: [::1] becomes ::1 again, the last colon having parted
    // host from port.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    const char* first = rest.data() + (last == std::string::npos ? rest.size() : last + 1);
    const char* end = rest.data() + rest.size();
    const auto [at, failed] = std::from_chars(first, end, port);
    // The number must fill the rest of the text: 4242x stops short of end, and 70000 parses but is
    // out of range. Without a colon the host is empty and the entry falls through to the error.
    if (!host.empty() && failed == std::errc() && at == end && first != end && port >= 1 && port <= 65535)
      return BrickSpec{Tcp{host, static_cast<std::uint16_t>(port)}};
  }
  return detail::bad_argument(
      "spec", "\"" + std::string(text) + "\" is not usb[:NAME], sim[:NAME], serial:PATH, tcp:HOST:PORT or bt:ADDRESS");
}

SearchResult find(const Context& context) { return detail::search(*detail::Access::state(context)); }

}  // namespace tarvik::inline v0
