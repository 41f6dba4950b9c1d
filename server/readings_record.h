// Readings as they are written down: one row per sample of every port
// watched, as CSV (a header naming each port and kind, then the rows) or as
// JSON lines. `tarvik watch` writes them; kept apart so any recorder of
// readings writes the same columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <tarvik/sensor.h>

namespace server {

struct WatchedPort {
  int port = 1;  // 1 to 4
  tarvik::SensorKind kind = tarvik::SensorKind::touch;
};

// "touch", "sound", "light", "light_lamp_on", "ultrasonic".
const char* kind_name(tarvik::SensorKind kind);
std::optional<tarvik::SensorKind> kind_named(const std::string& name);

// "PORT=KIND" (e.g. "4=ultrasonic"); false with the reason otherwise.
bool parse_watched_port(const std::string& text, WatchedPort& watched, std::string& error);

// A sample: seconds since the first, and per watched port its value (none
// when the read failed).
struct Sample {
  double t_s = 0;
  std::vector<std::optional<int>> values;
};

std::string csv_header(const std::vector<WatchedPort>& ports);   // "time_s,1:touch,4:ultrasonic\n"
std::string csv_row(const Sample& sample);                      // "0.100,1,87\n" (a failed read: empty)
std::string json_line(const std::vector<WatchedPort>& ports, const Sample& sample);
std::string text_line(const std::vector<WatchedPort>& ports, const Sample& sample);  // "0.100  1=1  4=87\n"

}  // namespace server
