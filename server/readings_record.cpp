/*
 * Converts watched ports and samples to and from text. parse_watched_port builds the port list
 * that the header, JSON and text writers take beside a sample, matching ports to values by
 * position. So a sample's values must keep the order of the ports, or readings land under the
 * wrong name.
 */
#include "server/readings_record.h"

#include <array>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace server {

namespace {

// Indexed by the numeric value of SensorKind in both directions, so the order here must follow the
// enum's.
constexpr std::array<const char*, 5> kKindNames{"touch", "sound", "light", "light_lamp_on", "ultrasonic"};

std::string seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", t);
  return text;
}

}  // namespace

// at() throws std::out_of_range for a kind beyond the table.
const char* kind_name(tarvik::SensorKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

std::optional<tarvik::SensorKind> kind_named(const std::string& name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (name == kKindNames[i]) return static_cast<tarvik::SensorKind>(i);
  return std::nullopt;
}

bool parse_watched_port(const std::string& text, WatchedPort& watched, std::string& error) {
  const std::size_t equals = text.find('=');
  // Requiring '=' at index 1 also proves text[0] exists, and refuses "=touch", "12=touch" and text
  // without '='.
  if (equals != 1 || text[0] < '1' || text[0] > '4') {
    error = text + ": not PORT=KIND with a port from 1 to 4";
    return false;
  }
  const auto kind = kind_named(text.substr(2));
  if (!kind) {
    error = text + ": the kind is touch, sound, light, light_lamp_on or ultrasonic";
    return false;
  }
  watched = {text[0] - '0', *kind};
  return true;
}

std::string csv_header(const std::vector<WatchedPort>& ports) {
  std::string line = "time_s";
  for (const WatchedPort& p : ports) line += "," + std::to_string(p.port) + ":" + kind_name(p.kind);
  return line + "\n";
}

std::string csv_row(const Sample& sample) {
  std::string line = seconds(sample.t_s);
  // A failed read still writes its comma, so later values stay in their columns: 1, none, 87 gives
  // "1,,87".
  for (const auto& value : sample.values) line += "," + (value ? std::to_string(*value) : std::string());
  return line + "\n";
}

// A failed read is null, distinct from a reading of 0. Time is rounded to a number: 0.1004 becomes
// 100.4, then 100, then 0.1.
std::string json_line(const std::vector<WatchedPort>& ports, const Sample& sample) {
  nlohmann::json readings = nlohmann::json::object();
  for (std::size_t i = 0; i < ports.size() && i < sample.values.size(); ++i)
    readings[std::to_string(ports[i].port)] = {{"kind", kind_name(ports[i].kind)},
                                               {"value", sample.values[i] ? nlohmann::json(*sample.values[i]) : nullptr}};
  // Milliseconds, as the other forms show them.
  const double t = std::round(sample.t_s * 1000) / 1000;
  return nlohmann::json{{"time_s", t}, {"readings", readings}}.dump() + "\n";
}

std::string text_line(const std::vector<WatchedPort>& ports, const Sample& sample) {
  std::string line = seconds(sample.t_s);
  // Stops at the shorter of the two lists, so a mismatch never reads past either end.
  for (std::size_t i = 0; i < ports.size() && i < sample.values.size(); ++i)
    line += "  " + std::to_string(ports[i].port) + "=" + (sample.values[i] ? std::to_string(*sample.values[i]) : "?");
  return line + "\n";
}

}  // namespace server
