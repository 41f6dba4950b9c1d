// The parts of the compiled module tarvik._tarvik, each bound by its own file.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <pybind11/pybind11.h>

#include <tarvik/brick.h>

namespace tarvik_python {

// A spec as the Python layer passes it: the medium ("usb", "serial", "tcp",
// "bt", "sim"), its text (name, path, host, address) and a TCP port.
using SpecParts = std::tuple<std::string, std::string, int>;
tarvik::BrickSpec spec_of(const SpecParts& parts);
SpecParts parts_of(const tarvik::BrickSpec& spec);

// Text from the brick as a Python str; bytes that are not UTF-8 become U+FFFD
// rather than an exception in the middle of a listing.
pybind11::str text_of(const std::string& bytes);

// An open brick as Python holds it. Calls take a reference to the current
// brick, so close() from one thread never pulls a brick from under a call
// of another: the brick closes when the last call on it ends. Letting a
// brick go (which coasts its motors, over the link) always happens with
// the GIL let go, so the brick's timer thread can still log meanwhile.
class BrickHandle {
 public:
  explicit BrickHandle(tarvik::Brick brick);
  ~BrickHandle();
  std::shared_ptr<tarvik::Brick> current() const;
  void close();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<tarvik::Brick> live_;
  std::shared_ptr<tarvik::Brick> closed_;  // a closed brick: calls on it fail as the library says (not_open)
};

void bind_errors(pybind11::module_& m);
void bind_context(pybind11::module_& m);
void bind_brick(pybind11::module_& m);

}  // namespace tarvik_python
