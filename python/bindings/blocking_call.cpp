#include "python/bindings/blocking_call.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace py = pybind11;

namespace tarvik_python {

namespace {

// Well within the 50 ms a Ctrl-C may take to end a call.
constexpr auto kSignalSlice = std::chrono::milliseconds(5);

}  // namespace

void run_interruptible(tarvik::Brick& brick, const std::function<void()>& call) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread worker;
  {
    py::gil_scoped_release release;
    worker = std::thread([&] {
      call();
      std::lock_guard hold(mutex);
      done = true;
      ended.notify_all();
    });
  }
  for (;;) {
    {
      py::gil_scoped_release release;
      std::unique_lock hold(mutex);
      if (ended.wait_for(hold, kSignalSlice, [&] { return done; })) break;
    }
    if (PyErr_CheckSignals() != 0) {
      // Keep the KeyboardInterrupt (or whatever the handler raised) while
      // the call winds down without the GIL.
      py::error_already_set interrupt;
      brick.cancel();
      {
        py::gil_scoped_release release;
        worker.join();
      }
      brick.resume();
      throw interrupt;
    }
  }
  py::gil_scoped_release release;
  worker.join();
}

}  // namespace tarvik_python
