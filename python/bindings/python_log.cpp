#include "python/bindings/python_log.h"

#include <condition_variable>
#include <mutex>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace tarvik_python {

namespace {

// The interpreter is one per process, so whether it may still be entered is
// a fact of the process too.
struct Gate {
  std::mutex mutex;
  std::condition_variable left;
  int inside = 0;
  bool closed = false;
};

Gate& gate() {
  static Gate* the_gate = new Gate;  // never destroyed: timer threads may log during exit
  return *the_gate;
}

void emit(tarvik::LogLevel level, std::string_view message) {
  PyGILState_STATE state = PyGILState_Ensure();
  try {
    py::module_::import("tarvik._log").attr("_emit")(static_cast<int>(level), py::str(message.data(), message.size()));
  } catch (py::error_already_set& failure) {
    failure.discard_as_unraisable("tarvik log handler");
  }
  PyGILState_Release(state);
}

}  // namespace

tarvik::LogHandler python_log_handler() {
  return [](tarvik::LogLevel level, std::string_view message) {
    Gate& g = gate();
    {
      std::lock_guard hold(g.mutex);
      if (g.closed || !Py_IsInitialized()) return;
      ++g.inside;
    }
    emit(level, message);
    std::lock_guard hold(g.mutex);
    if (--g.inside == 0) g.left.notify_all();
  };
}

void stop_python_log() {
  Gate& g = gate();
  {
    std::lock_guard hold(g.mutex);
    g.closed = true;
  }
  py::gil_scoped_release release;  // those inside may be waiting for the GIL
  std::unique_lock hold(g.mutex);
  g.left.wait(hold, [&] { return g.inside == 0; });
}

}  // namespace tarvik_python
