// An open brick, its motors and its sensors. Every call lets the GIL go
// while it talks to the brick; the long ones also end on Ctrl-C
// (blocking_call.h).
#include <optional>

#include <pybind11/stl.h>

#include "python/bindings/bindings.h"
#include "python/bindings/blocking_call.h"
#include "python/bindings/python_errors.h"

namespace py = pybind11;
using namespace std::chrono_literals;

namespace tarvik_python {

namespace {

// Whoever lets the last reference to a brick go, the brick closes without
// the GIL (see BrickHandle).
std::shared_ptr<tarvik::Brick> shared_brick(tarvik::Brick brick) {
  return std::shared_ptr<tarvik::Brick>(new tarvik::Brick(std::move(brick)), [](tarvik::Brick* gone) {
    // gil_scoped_release may only run in a thread that holds the GIL, so the interpreter and this
    // thread's state are checked first. The last reference may also go in a thread without the
    // GIL, which then deletes directly.
    if (Py_IsInitialized() && PyGILState_Check()) {
      py::gil_scoped_release release;
      delete gone;
    } else {
      delete gone;
    }
  });
}

// call(brick) with the GIL let go; its value, or its error raised.
template <class Call>
auto released(const BrickHandle& handle, Call&& call) {
  // This reference keeps the brick alive through the call even if another thread calls close()
  // meanwhile.
  const std::shared_ptr<tarvik::Brick> brick = handle.current();
  std::optional<decltype(call(*brick))> result;
  {
    py::gil_scoped_release release;
    result.emplace(call(*brick));
  }
  // Outside the block on purpose: unwrap may raise a Python exception, and that needs the GIL
  // back.
  return unwrap(std::move(*result));
}

// call(brick) on a worker, ended by Ctrl-C (blocking_call.h).
template <class Call>
auto interrupted_by_signals(const BrickHandle& handle, Call&& call) {
  const std::shared_ptr<tarvik::Brick> brick = handle.current();
  using R = decltype(call(*brick));
  std::optional<R> result;
  // run_interruptible returns normally only after the worker has been joined, so result is filled
  // below and the captured references stay valid. On a signal it throws instead, and unwrap is not
  // reached.
  run_interruptible(*brick, [&] { result.emplace(call(*brick)); });
  return unwrap(std::move(*result));
}

// A Python progress callable as the library's TransferProgress: called on
// the transfer's thread with the GIL taken; an exception it raises cancels
// the transfer and is raised once the transfer has ended.
struct Progress {
  py::object callable;
  std::optional<py::error_already_set> failure;

  tarvik::TransferProgress on(tarvik::Brick& brick) {
    // None from Python gives an empty TransferProgress. transfer() calls on() from the worker
    // without the GIL, which is_none allows because it only compares pointers.
    if (callable.is_none()) return {};
    // The callback points to this Progress and to the brick, so both must outlive the transfer. In
    // transfer() they do, since the worker is joined before its locals go.
    return [this, &brick](std::uint64_t done, std::uint64_t total) {
      // The calling thread lets the GIL go while it waits for the worker; if it kept it, both
      // would wait for each other here.
      py::gil_scoped_acquire hold;
      // Reports may still come between cancel() and the end of the transfer; after a failure the
      // callable is not called again.
      if (failure) return;
      try {
        callable(done, total);
      } catch (py::error_already_set& raised) {
        // Kept rather than thrown on, so the exception does not unwind through the library's
        // transfer or leave the worker thread uncaught.
        failure.emplace(std::move(raised));
        brick.cancel();
      }
    };
  }
  // Raises what the callable raised, after letting the brick run again.
  void raise_failure(tarvik::Brick& brick) {
    if (!failure) return;
    // The cancel() from the callback lasts until resume(), so it must be lifted before the brick
    // can be used again.
    brick.resume();
    // Puts the exception back as Python's current error, from where the error_already_set thrown
    // below picks it up. So the caller sees the callable's own exception.
    failure->restore();
    failure.reset();
    throw py::error_already_set();
  }
};

// Runs an upload or download with progress reports. Say the callable raises on its third report:
// the failure is stored, the brick cancelled, and once the transfer has ended raise_failure
// resumes the brick and raises that exception. If a signal ends the wait first, run_interruptible
// resumes the brick itself and throws, and the steps after it are skipped.
template <class Transfer>
auto transfer(const BrickHandle& handle, const py::object& progress_callable, Transfer&& call) {
  const std::shared_ptr<tarvik::Brick> brick = handle.current();
  Progress progress{progress_callable, {}};
  using R = decltype(call(*brick, progress.on(*brick)));
  std::optional<R> result;
  run_interruptible(*brick, [&] { result.emplace(call(*brick, progress.on(*brick))); });
  // Comes before unwrap, which would otherwise raise the library's error for the cancelled
  // transfer and hide the callable's exception.
  progress.raise_failure(*brick);
  return unwrap(std::move(*result));
}

// Copies the data into a new Python object, so the GIL must be held.
py::bytes bytes_of(const std::vector<std::uint8_t>& data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// A motor as Python holds it: a port and a share in the handle, with the tarvik::Motor made anew
// in each call from the brick that current() gives. So a motor kept after close() meets the closed
// brick and fails as the library says.
struct MotorHandle {
  std::shared_ptr<BrickHandle> brick;
  tarvik::MotorPort port;
  tarvik::Motor motor(tarvik::Brick& b) const { return b.motor(port); }
};

// Unlike MotorHandle, this keeps the library's own Sensor, made when the port was set up, so
// read() does not set it up again.
struct SensorHandle {
  std::shared_ptr<BrickHandle> brick;
  tarvik::Sensor sensor;
};

tarvik::MotorPort motor_port(int port) { return static_cast<tarvik::MotorPort>(port); }

// Short commands go through released. run_to and run_for last as long as the motor turns, so they
// go through interrupted_by_signals. Where a lambda returns nothing Python gets None, but a failed
// call still raises, because unwrap runs inside both helpers.
void bind_motor(py::module_& m) {
  py::class_<MotorHandle>(m, "_Motor", "One motor of an open brick (see tarvik.Motor).")
      .def_property_readonly("port", [](const MotorHandle& h) { return static_cast<int>(h.port); }, "0 to 2 for A to C.")
      .def("run", [](const MotorHandle& h, int power) {
             released(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).run(power); });
           }, py::arg("power"), "Runs at power -100 to 100.")
      .def("brake", [](const MotorHandle& h) {
             released(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).brake(); });
           }, "Stops, holding the position.")
      .def("coast", [](const MotorHandle& h) {
             released(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).coast(); });
           }, "Stops, turning freely.")
      .def("rotation_count", [](const MotorHandle& h) {
             return released(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).rotation_count(); });
           }, "Degrees turned since the last reset.")
      .def("reset_rotation_count", [](const MotorHandle& h) {
             released(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).reset_rotation_count(); });
           }, "Starts the count afresh from 0.")
      .def("run_to", [](const MotorHandle& h, std::int32_t target, int power) {
             interrupted_by_signals(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).run_to(target, power); });
           }, py::arg("target"), py::arg("power"), "Runs until the count reaches target, then brakes.")
      .def("run_for", [](const MotorHandle& h, std::int32_t degrees, int power) {
             interrupted_by_signals(*h.brick, [&](tarvik::Brick& b) { return h.motor(b).run_for(degrees, power); });
           }, py::arg("degrees"), py::arg("power"), "Runs for degrees from here, then brakes.");
}

void bind_sensor(py::module_& m) {
  py::class_<SensorHandle>(m, "_Sensor", "One sensor of an open brick (see tarvik.Sensor).")
      .def_property_readonly("port", [](const SensorHandle& h) { return static_cast<int>(h.sensor.port()); }, "1 to 4.")
      .def_property_readonly("kind", [](const SensorHandle& h) { return static_cast<int>(h.sensor.kind()); },
                             "The SensorKind's value.")
      .def("read", [](SensorHandle& h) {
             // The same steps as in released, written out because the sensor is already at hand
             // and no brick has to be fetched.
             std::optional<tarvik::Result<int>> reading;
             {
               py::gil_scoped_release release;
               reading.emplace(h.sensor.read());
             }
             return unwrap(std::move(*reading));
           }, "The current reading in the kind's unit.");
}

}  // namespace

BrickHandle::BrickHandle(tarvik::Brick brick) {
  // The brick moves into live_; what it leaves behind is closed, and answers
  // every call after close() as the library answers a closed brick.
  tarvik::Brick left = std::move(brick);
  // The order matters: the first call takes the open brick, and left is then the emptied one that
  // closed_ needs. Swapped, live_ would be the closed brick from the start.
  live_ = shared_brick(std::move(left));
  closed_ = shared_brick(std::move(left));
}

// Motors and sensors share the handle, so this runs only once Python has dropped them too. After
// an explicit close() it finds live_ empty.
BrickHandle::~BrickHandle() { close(); }

std::shared_ptr<tarvik::Brick> BrickHandle::current() const {
  std::lock_guard hold(mutex_);
  // Never null: a new reference to the open brick before close(), to the closed one afterwards.
  return live_ ? live_ : closed_;
}

void BrickHandle::close() {
  std::shared_ptr<tarvik::Brick> going;
  {
    std::lock_guard hold(mutex_);
    // A moved-from shared_ptr is empty, so a second close() finds nothing to let go.
    going = std::move(live_);
  }
  // Outside the lock because the deleter lets the GIL go and then takes it back. With mutex_ still
  // held, another thread could take the GIL and wait in current() for mutex_, and neither would go
  // on.
  going.reset();  // closes now unless a call of another thread still holds it
}

void bind_brick(py::module_& m) {
  bind_motor(m);
  bind_sensor(m);
  using H = BrickHandle;
  using B = tarvik::Brick;
  // The shared_ptr holder lets motor() and sensor() receive the handle as a shared_ptr and store
  // it in what they return.
  py::class_<H, std::shared_ptr<H>>(m, "_Brick", "An open brick (see tarvik.Brick).")
      .def("close", &H::close, "Coasts the motors this brick started and closes the link.")
      .def("is_open", [](const H& h) { return released(h, [](B& b) { return tarvik::Result<bool>(b.is_open()); }); },
           "True while the brick is reachable.")
      .def("resource_name", [](const H& h) { return h.current()->resource_name(); }, "Where the brick was found.")
      .def("cancel", [](const H& h) { h.current()->cancel(); }, "Ends the blocking call in progress, and later ones.")
      .def("resume", [](const H& h) { h.current()->resume(); }, "Lets calls run again after cancel().")
      .def("cancelled", [](const H& h) { return h.current()->cancelled(); }, "True between cancel() and resume().")
      .def("set_keep_alive", [](const H& h, int seconds) { h.current()->set_keep_alive(std::chrono::seconds(seconds)); },
           py::arg("seconds"), "The idle time after which the brick object sends a KEEPALIVE; 0: never.")
      .def("info",
           [](const H& h) {
             // Only C++ data comes out of the call made without the GIL; the Python objects are
             // built afterwards, with it held.
             const tarvik::DeviceInfo info = released(h, [](B& b) { return b.info(); });
             return py::make_tuple(text_of(info.name), py::bytes(reinterpret_cast<const char*>(info.bluetooth_address.data()), 6),
                                   info.signal_strength, info.free_flash,
                                   py::make_tuple(info.firmware.major, info.firmware.minor),
                                   py::make_tuple(info.protocol.major, info.protocol.minor));
           },
           "(name, address, signal, free flash, firmware, protocol).")
      .def("name", [](const H& h) { return text_of(released(h, [](B& b) { return b.name(); })); }, "The brick's name.")
      .def("set_name", [](const H& h, const std::string& name) { released(h, [&](B& b) { return b.set_name(name); }); },
           py::arg("name"), "Renames the brick.")
      .def("battery_millivolts", [](const H& h) { return released(h, [](B& b) { return b.battery_millivolts(); }); },
           "The battery voltage in millivolts.")
      .def("keep_alive", [](const H& h) { return released(h, [](B& b) { return b.keep_alive(); }); },
           "Sends a KEEPALIVE; the brick's sleep time in milliseconds.")
      .def("play_tone", [](const H& h, int hz, int ms) { released(h, [&](B& b) { return b.play_tone(hz, ms); }); },
           py::arg("frequency_hz"), py::arg("duration_ms"), "Plays a tone.")
      .def("play_sound_file",
           [](const H& h, const std::string& name, bool loop) {
             released(h, [&](B& b) { return b.play_sound_file(name, loop); });
           },
           py::arg("file_name"), py::arg("loop"), "Plays a sound file on the brick.")
      .def("stop_sound", [](const H& h) { released(h, [](B& b) { return b.stop_sound(); }); }, "Stops the sound.")
      .def("motor", [](const std::shared_ptr<H>& h, int port) { return MotorHandle{h, motor_port(port)}; },
           py::arg("port"), "The motor on port 0 to 2.")
      .def("drive",
           [](const H& h, int left, int right, std::int64_t ms, int left_port, int right_port) {
             const tarvik::DrivePorts ports{motor_port(left_port), motor_port(right_port)};
             // With ms at 2000 and Ctrl-C after 700, the waiting thread finds the signal at its
             // next 5 ms wake, cancels the brick, joins the worker, resumes the brick and raises
             // KeyboardInterrupt.
             interrupted_by_signals(h, [&](B& b) { return b.drive(left, right, std::chrono::milliseconds(ms), ports); });
           },
           py::arg("left"), py::arg("right"), py::arg("ms"), py::arg("left_port"), py::arg("right_port"),
           "Runs both drive motors for ms milliseconds, then brakes them.")
      .def("stop_motors", [](const H& h) { released(h, [](B& b) { return b.stop_motors(); }); }, "Coasts all motors.")
      .def("sensor",
           [](const std::shared_ptr<H>& h, int port, int kind) {
             // If the setup fails, this raises and no SensorHandle is made.
             tarvik::Sensor sensor = released(*h, [&](B& b) {
               return b.sensor(static_cast<tarvik::SensorPort>(port), static_cast<tarvik::SensorKind>(kind));
             });
             return SensorHandle{h, sensor};
           },
           py::arg("port"), py::arg("kind"), "Sets up port 1 to 4 for kind and gives its sensor.")
      .def("start_program",
           [](const H& h, const std::string& name) { released(h, [&](B& b) { return b.start_program(name); }); },
           py::arg("file_name"), "Starts a program on the brick.")
      .def("stop_program", [](const H& h) { released(h, [](B& b) { return b.stop_program(); }); }, "Stops the program.")
      .def("running_program",
           [](const H& h) -> py::object {
             // Two outcomes are kept apart: a failed call raises inside released, while an empty
             // optional is a valid answer and becomes None.
             const auto running = released(h, [](B& b) { return b.running_program(); });
             return running ? py::object(text_of(*running)) : py::object(py::none());
           },
           "The running program's name, or None.")
      .def("send_message",
           [](const H& h, int box, const py::bytes& text) {
             // Copied while the GIL is held, since the lambda below runs without it and must touch
             // no Python object. The copy keeps zero bytes.
             const std::string bytes = text;
             released(h, [&](B& b) { return b.send_message(box, bytes); });
           },
           py::arg("box"), py::arg("text"), "Leaves text in mailbox 1 to 10.")
      .def("read_message",
           [](const H& h, int box, bool keep) {
             // Bytes rather than str, so the message arrives unchanged whatever its encoding.
             return py::bytes(released(h, [&](B& b) { return b.read_message(box, keep); }));
           },
           py::arg("box"), py::arg("keep"), "Takes the oldest message of mailbox 1 to 10.")
      .def("wait_message",
           [](const H& h, int box, std::int64_t timeout_ms, bool keep) {
             // The wait may last the whole timeout, so it runs on the worker. The bytes object is
             // built after it, in the calling thread with the GIL held.
             return py::bytes(interrupted_by_signals(h, [&](B& b) {
               return b.wait_message(box, std::chrono::milliseconds(timeout_ms), keep);
             }));
           },
           py::arg("box"), py::arg("timeout_ms"), py::arg("keep"), "read_message until one comes or the time passes.")
      .def("upload",
           [](const H& h, const std::string& name, const py::bytes& content, int kind, bool replace,
              const py::object& progress) {
             // The worker reads this copy through data and the span. It lives until transfer
             // returns, which is after the worker has ended.
             const std::string bytes = content;
             const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
             transfer(h, progress, [&](B& b, tarvik::TransferProgress report) {
               tarvik::UploadOptions options;
               options.kind = static_cast<tarvik::FileKind>(kind);
               options.replace = replace;
               options.progress = std::move(report);
               return b.upload(name, std::span<const std::uint8_t>(data, bytes.size()), options);
             });
           },
           py::arg("file_name"), py::arg("content"), py::arg("kind"), py::arg("replace"), py::arg("progress"),
           "Writes content to the brick as file_name.")
      .def("download",
           [](const H& h, const std::string& name, const py::object& progress) {
             return bytes_of(transfer(h, progress, [&](B& b, tarvik::TransferProgress report) {
               return b.download(name, report);
             }));
           },
           py::arg("file_name"), py::arg("progress"), "The content of a file on the brick.")
      .def("remove", [](const H& h, const std::string& name) { released(h, [&](B& b) { return b.remove(name); }); },
           py::arg("file_name"), "Deletes a file on the brick.")
      .def("files",
           [](const H& h, const std::string& pattern) {
             py::list entries;
             // The loop keeps the returned entries alive and runs with the GIL held, as append
             // needs. An error raises before the first entry is added.
             for (const auto& e : released(h, [&](B& b) { return b.files(pattern); }))
               entries.append(py::make_tuple(text_of(e.name), e.size));
             return entries;
           },
           py::arg("pattern"), "The (name, size) of each file matching pattern.")
      .def("modules",
           [](const H& h, const std::string& pattern) {
             py::list entries;
             for (const auto& e : released(h, [&](B& b) { return b.modules(pattern); }))
               entries.append(py::make_tuple(text_of(e.name), e.id, e.size, e.io_map_size));
             return entries;
           },
           py::arg("pattern"), "The (name, id, size, I/O map size) of each module matching pattern.")
      .def("read_io_map",
           [](const H& h, const std::string& module, std::uint32_t offset, std::uint32_t length) {
             return bytes_of(released(h, [&](B& b) { return b.read_io_map(module, offset, length); }));
           },
           py::arg("module_name"), py::arg("offset"), py::arg("length"), "Bytes of a module's I/O map.")
      .def("robot_pose",
           [](const H& h) -> py::object {
             const auto pose = released(h, [](B& b) { return b.robot_pose(); });
             // An empty optional is no error here either: None means the brick gave no pose.
             if (!pose) return py::none();
             return py::make_tuple(pose->x_mm, pose->y_mm, pose->heading_deg, pose->blocked,
                                   static_cast<int>(pose->wheels.left), static_cast<int>(pose->wheels.right));
           },
           "(x mm, y mm, heading degrees, blocked, left wheel's port, right wheel's port), or None.")
      .def("arena_picture",
           [](const H& h) -> py::object {
             const auto picture = released(h, [](B& b) { return b.arena_picture(); });
             return picture ? py::object(text_of(*picture)) : py::object(py::none());
           },
           "The arena as SVG, or None.");
}

}  // namespace tarvik_python
