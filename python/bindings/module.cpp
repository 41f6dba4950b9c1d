// tarvik._tarvik: the public C++ API of libtarvik for the Python package
// beside it (python/tarvik/), which gives it its Pythonic form.
#include "python/bindings/bindings.h"
#include "python/bindings/python_log.h"

PYBIND11_MODULE(_tarvik, m) {
  m.doc() = "The compiled core of the tarvik package; use the tarvik package itself.";
  tarvik_python::bind_errors(m);
  tarvik_python::bind_context(m);
  tarvik_python::bind_brick(m);
  m.def("_stop_log", &tarvik_python::stop_python_log,
        "Drops every later log line and waits for those in progress (at interpreter exit).");
}
