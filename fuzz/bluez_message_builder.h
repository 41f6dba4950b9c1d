// Builds D-Bus messages from a fuzz input, as whatever sits on the system
// bus may shape them: property lists whose keys are the real ones or text
// from the input, each value of whichever type the input picks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include "fuzz_input.h"

// Messages need a bus that has started; one over a socket pair with nobody
// at the other end is enough to build them.
inline sd_bus* message_bus() {
  static sd_bus* bus = [] {
    int fds[2] = {-1, -1};
    sd_bus* made = nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) < 0 || sd_bus_new(&made) < 0 ||
        sd_bus_set_fd(made, fds[0], fds[0]) < 0 || sd_bus_start(made) < 0)
      std::abort();
    return made;
  }();
  return bus;
}

// One of names, or now and then text from the input.
inline std::string pick(FuzzInput& in, std::initializer_list<const char*> names) {
  const uint8_t choice = in.next();
  if (choice < names.size()) return names.begin()[choice];
  return choice % 2 ? names.begin()[choice % names.size()] : in.text();
}

inline int append_value(FuzzInput& in, sd_bus_message* m) {
  switch (in.next() % 7) {
    case 0: {
      const std::string text = in.text();
      return sd_bus_message_append(m, "v", "s", text.c_str());
    }
    case 1: {
      const uint32_t value = in.next() | in.next() << 8 | in.next() << 16;
      return sd_bus_message_append(m, "v", "u", value);
    }
    case 2:
      return sd_bus_message_append(m, "v", "b", in.next() & 1);
    case 3:
      return sd_bus_message_append(m, "v", "i", static_cast<int32_t>(in.next()) - 128);
    case 4:
      return sd_bus_message_append(m, "v", "as", 2, "a", "b");
    case 5:
      return sd_bus_message_append(m, "v", "y", in.next());
    default:
      return sd_bus_message_append(m, "v", "a{sv}", 1, "k", "s", "v");
  }
}

// An a{sv} of up to seven entries, keys picked from keys.
inline int build_properties(FuzzInput& in, sd_bus_message* m, std::initializer_list<const char*> keys) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  for (unsigned n = in.next() % 8; r >= 0 && n > 0; --n) {
    const std::string key = pick(in, keys);
    if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) break;
    if ((r = sd_bus_message_append(m, "s", key.c_str())) < 0) break;
    if ((r = append_value(in, m)) < 0) break;
    r = sd_bus_message_close_container(m);
  }
  return r < 0 ? r : sd_bus_message_close_container(m);
}
