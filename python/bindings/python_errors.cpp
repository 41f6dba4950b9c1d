/*
 * Turns library errors into Python exceptions and gives Python the library's texts for codes and
 * status bytes. raise_error passes code, message, status and report to a Python factory, sets what
 * it returns as the pending exception and throws, so pybind11 hands it to the caller.
 */
#include "python/bindings/python_errors.h"

namespace py = pybind11;

namespace tarvik_python {

void raise_error(const tarvik::Error& error) {
  // The exception classes are Python's (tarvik/_errors.py), so a user's
  // except clause and the stubs see one hierarchy.
  py::object make = py::module_::import("tarvik._errors").attr("_from_library");
  py::list report;
  for (const tarvik::PlaceNote& note : error.report()) report.append(py::make_tuple(note.place, note.reason));
  // None stands for an error without a status, so Python can tell it from status 0.
  py::object status = error.status() ? py::object(py::int_(*error.status())) : py::object(py::none());
  py::object exception = make(static_cast<int>(error.code()), error.message(), status, report);
  // The type comes from the instance, so the subclass the factory chose is the one raised. It must
  // be set before the throw, as error_already_set takes over the pending error.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace tarvik_python

#include "python/bindings/bindings.h"

namespace tarvik_python {

void bind_errors(py::module_& m) {
  m.def("_error_name", [](int code) { return std::string(tarvik::error_name(static_cast<tarvik::Errc>(code))); },
        "The name of an error code, as the library writes it.");
  m.def("_error_description",
        [](int code) { return std::string(tarvik::error_description(static_cast<tarvik::Errc>(code))); },
        "The description of an error code, as the library writes it.");
  m.def("_status_name", [](int status) { return std::string(tarvik::status_name(static_cast<std::uint8_t>(status))); },
        "The name of a brick status byte.");
  m.def("_status_description",
        [](int status) { return std::string(tarvik::status_description(static_cast<std::uint8_t>(status))); },
        "The meaning of a brick status byte in words.");
  m.def("_check_file_name",
        [](const std::string& name, bool pattern) {
          std::string why;
          return tarvik::file_name_ok(name, pattern, why) ? std::string() : why;
        },
        "Why name is no brick file name (or pattern), or an empty string.");
}

}  // namespace tarvik_python
