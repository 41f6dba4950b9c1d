// Contexts, specs, the search and opening a brick.
#include <optional>

#include <pybind11/stl.h>

#include "python/bindings/bindings.h"
#include "python/bindings/python_errors.h"
#include "python/bindings/python_log.h"

namespace py = pybind11;

namespace tarvik_python {

namespace {

// Settings travel as a dict of the fields' names, so the Python layer's
// dataclass stays the one place that lists them with their documentation.
tarvik::Settings settings_of(const py::dict& fields) {
  tarvik::Settings s;
  // Starts from the defaults of tarvik::Settings, so a field the dict leaves out keeps its
  // default. A value that does not convert throws from py::cast, and an unknown key raises
  // KeyError, so a misspelt name is reported instead of ignored.
  for (auto [key, value] : fields) {
    const std::string name = py::cast<std::string>(key);
    if (name == "bricks") s.bricks = py::cast<std::string>(value);
    else if (name == "search_bluetooth") s.search_bluetooth = py::cast<bool>(value);
    else if (name == "bluetooth_gap_ms") s.bluetooth_gap_ms = py::cast<int>(value);
    else if (name == "trace") s.trace = py::cast<bool>(value);
    else if (name == "keep_alive_s") s.keep_alive_s = py::cast<int>(value);
    else if (name == "sim_log") s.sim_log = py::cast<std::string>(value);
    else if (name == "sim_world") s.sim_world = py::cast<std::string>(value);
    else if (name == "sim_latency_ms") s.sim_latency_ms = py::cast<std::string>(value);
    else if (name == "sim_link") s.sim_link = py::cast<std::string>(value);
    else if (name == "sim_fresh") s.sim_fresh = py::cast<bool>(value);
    else if (name == "state_home") s.state_home = py::cast<std::string>(value);
    else throw py::key_error("no setting called " + name);
  }
  return s;
}

// The reverse of settings_of: the keys have to match the names tested there, or a dict read from a
// context could not be given back to make another one.
py::dict fields_of(const tarvik::Settings& s) {
  py::dict d;
  d["bricks"] = s.bricks;
  d["search_bluetooth"] = s.search_bluetooth;
  d["bluetooth_gap_ms"] = s.bluetooth_gap_ms;
  d["trace"] = s.trace;
  d["keep_alive_s"] = s.keep_alive_s;
  d["sim_log"] = s.sim_log;
  d["sim_world"] = s.sim_world;
  d["sim_latency_ms"] = s.sim_latency_ms;
  d["sim_link"] = s.sim_link;
  d["sim_fresh"] = s.sim_fresh;
  d["state_home"] = s.state_home;
  return d;
}

// Every context logs to Python's logging; the logger decides what shows.
// Telegrams are only formatted when the settings ask for the trace.
tarvik::Context logging(tarvik::Context context) {
  const tarvik::LogLevel level = context.settings().trace ? tarvik::LogLevel::trace : tarvik::LogLevel::debug;
  context.set_log_handler(python_log_handler(), level);
  return context;
}

// Opening may search and wait for replies: other threads run meanwhile.
template <class Target>
std::shared_ptr<BrickHandle> open_released(const tarvik::Context& context, const Target& target) {
  // The optional outlives the scope below, so the result is made without the GIL and taken apart
  // with it. unwrap must stay outside that scope: on failure it calls raise_error, which imports a
  // module and builds Python objects.
  std::optional<tarvik::Result<tarvik::Brick>> result;
  {
    py::gil_scoped_release release;
    result.emplace(tarvik::Brick::open(context, target));
  }
  return std::make_shared<BrickHandle>(unwrap(std::move(*result)));
}

}  // namespace

// Only tcp reads the port; for the other media it is ignored, and parts_of gives 0 there. Failures
// leave through raise_error, which does not return, so the end of the function needs no return.
tarvik::BrickSpec spec_of(const SpecParts& parts) {
  const auto& [medium, text, port] = parts;
  if (medium == "usb") return tarvik::Usb{text};
  if (medium == "serial") return tarvik::Serial{text};
  if (medium == "tcp") {
    // Checked before the cast to 16 bits, which would wrap: 65537 would quietly become port 1.
    if (port < 1 || port > 65535) raise_error(tarvik::Error(tarvik::Errc::bad_argument, "port: a TCP port is 1 to 65535 (got " + std::to_string(port) + ")"));
    return tarvik::Tcp{text, static_cast<std::uint16_t>(port)};
  }
  if (medium == "bt") return tarvik::Bluetooth{text};
  if (medium == "sim") return tarvik::Sim{text};
  raise_error(tarvik::Error(tarvik::Errc::bad_argument, "spec: not a brick spec: " + medium));
}

// std::visit needs an overload for every kind of spec, so a new one fails to compile here until it
// is added. spec_of has no such check: there a medium it does not test for is refused at run time.
SpecParts parts_of(const tarvik::BrickSpec& spec) {
  struct Parts {
    SpecParts operator()(const tarvik::Usb& s) const { return {"usb", s.name_or_serial, 0}; }
    SpecParts operator()(const tarvik::Serial& s) const { return {"serial", s.path, 0}; }
    SpecParts operator()(const tarvik::Tcp& s) const { return {"tcp", s.host, s.port}; }
    SpecParts operator()(const tarvik::Bluetooth& s) const { return {"bt", s.address_or_name, 0}; }
    SpecParts operator()(const tarvik::Sim& s) const { return {"sim", s.name, 0}; }
  };
  return std::visit(Parts{}, spec);
}

py::str text_of(const std::string& bytes) {
  // Bytes that are not UTF-8 become U+FFFD instead of raising, so null means another failure, such
  // as no memory, with its Python error already set. The decoder returns a new reference, which
  // reinterpret_steal takes over; adding a count there would leak the string.
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

void bind_context(py::module_& m) {
  py::class_<tarvik::Context>(m, "_Context", "The settings, log and media a program's bricks share.")
      .def(py::init([](const py::dict& fields) { return logging(tarvik::Context(settings_of(fields))); }),
           py::arg("settings"), "A context of these settings (a dict of Settings' fields).")
      .def_static("from_environment", [] { return logging(tarvik::Context::from_environment()); },
                  "A context of the settings the TARVIK_* variables give.")
      .def("settings", [](const tarvik::Context& c) { return fields_of(c.settings()); },
           "The settings as a dict of their fields.");

  // No constructor is bound here: Python gets candidates from _find and hands one back to
  // _open_candidate. The spec is turned into a tuple at each read.
  py::class_<tarvik::Candidate>(m, "_Candidate", "A brick a search found, not held open.")
      .def_readonly("medium", &tarvik::Candidate::medium, "usb, serial, tcp, bt or sim")
      .def_readonly("name", &tarvik::Candidate::name, "The brick's own name.")
      .def_readonly("resource_name", &tarvik::Candidate::resource_name, "Where it was found.")
      .def_property_readonly("spec", [](const tarvik::Candidate& c) { return parts_of(c.spec); },
                             "The spec that names this brick again, as (medium, text, port).");

  m.def("_find",
        [](const tarvik::Context& context) {
          // Declared outside the released scope so that it outlives it. The results become Python
          // objects only after the lambda returns, when the GIL is held again.
          tarvik::SearchResult found;
          {
            py::gil_scoped_release release;
            found = tarvik::find(context);
          }
          std::vector<std::tuple<std::string, std::string>> report;
          for (const auto& note : found.report) report.emplace_back(note.place, note.reason);
          return std::make_tuple(std::move(found.candidates), std::move(report));
        },
        py::arg("context"), "The candidates of a search and its report of (place, reason).");
  m.def("_parse_spec", [](const std::string& text) { return parts_of(unwrap(tarvik::parse_spec(text))); },
        py::arg("text"), "A spec written as TARVIK_BRICKS writes an entry, as (medium, text, port).");
  m.def("_spec_text", [](const SpecParts& parts) { return tarvik::to_string(spec_of(parts)); }, py::arg("parts"),
        "The spec (medium, text, port) as TARVIK_BRICKS writes an entry.");

  // spec_of runs as the argument is evaluated, before the GIL is released, so a bad medium or port
  // raises before an open is tried.
  m.def("_open_spec", [](const tarvik::Context& c, const SpecParts& parts) { return open_released(c, spec_of(parts)); },
        py::arg("context"), py::arg("spec"), "Opens the brick the spec (medium, text, port) names.");
  // The view borrows name, which stays alive because open_released returns only once the open has
  // ended.
  m.def("_open_name", [](const tarvik::Context& c, const std::string& name) { return open_released(c, std::string_view(name)); },
        py::arg("context"), py::arg("name"), "Opens the brick called name (empty: the first found).");
  m.def("_open_candidate", [](const tarvik::Context& c, const tarvik::Candidate& found) { return open_released(c, found); },
        py::arg("context"), py::arg("candidate"), "Opens the brick a search found.");
}

}  // namespace tarvik_python
