/*
 * Samples the named sensors at a steady rate and writes each sample as one line of text, CSV or
 * JSON. Arguments are checked before the brick is opened, and the sensors before the output file.
 * The loop then ends by count, by time or by a signal caught during the pause, and only after it
 * is the file committed; the error returns skip that step.
 */
#include "tools/watch_tool.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>

#include "protocol/local_file.h"
#include "server/readings_record.h"
#include "tools/ending_signals.h"
#include "tools/public_brick.h"

int tool_watch(const ToolRun& run, const WatchArguments& arguments) {
  std::vector<server::WatchedPort> ports;
  for (const std::string& text : arguments.ports) {
    server::WatchedPort watched;
    std::string error;
    if (!server::parse_watched_port(text, watched, error)) return tool_fail(run, kToolUsage, "", error);
    ports.push_back(watched);
  }
  if (!arguments.csv.empty() && run.json) return tool_fail(run, kToolUsage, "", "--csv and --json exclude each other");

  // Ctrl-C ends the watch between samples, and the file is still written.
  const sigset_t ending = block_ending_signals();

  auto opened = open_public_brick(run.context, run.brick);
  if (!opened) return tool_fail(run, kToolFailed, run.brick, opened.error().message());
  tarvik::Brick brick = std::move(opened).value();
  // Kept in the order of ports, since values are matched to their ports by position when a line is
  // written.
  std::vector<tarvik::Sensor> sensors;
  for (const server::WatchedPort& watched : ports) {
    auto sensor = brick.sensor(static_cast<tarvik::SensorPort>(watched.port), watched.kind);
    if (!sensor) return tool_fail(run, kToolFailed, "port " + std::to_string(watched.port), sensor.error().message());
    sensors.push_back(sensor.value());
  }

  const bool to_file = !arguments.csv.empty() && arguments.csv != "-";
  // Written whole: the file appears, complete, when the watch ends.
  localfile::WholeFile file;
  if (to_file && !file.open(arguments.csv)) return tool_fail(run, kToolFailed, arguments.csv, file.why());
  // Returns false when the text could not be written. Standard output is flushed each time, so a
  // reader at the other end of a pipe gets every sample at once.
  auto write = [&](const std::string& text) {
    if (to_file) return file.write(text);
    std::cout << text << std::flush;
    return static_cast<bool>(std::cout);
  };
  if (!arguments.csv.empty() && !write(server::csv_header(ports))) return tool_fail(run, kToolFailed, arguments.csv, file.why());

  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / arguments.rate_hz));
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  for (int taken = 0; arguments.count == 0 || taken < arguments.count; ++taken) {
    server::Sample sample;
    sample.t_s = std::chrono::duration<double>(Clock::now() - start).count();
    if (arguments.seconds > 0 && sample.t_s > arguments.seconds) break;
    for (tarvik::Sensor& sensor : sensors) {
      auto value = sensor.read();
      // A lost link ends the watch, while any other read error leaves an empty value in its place
      // so that the later values keep their positions.
      if (!value && value.code() == tarvik::Errc::link_lost) return tool_fail(run, kToolFailed, "", value.error().message());
      sample.values.push_back(value ? std::optional<int>(value.value()) : std::nullopt);
    }
    const std::string line = run.json ? server::json_line(ports, sample)
                             : !arguments.csv.empty() ? server::csv_row(sample)
                                                      : server::text_line(ports, sample);
    if (!write(line)) return tool_fail(run, kToolFailed, arguments.csv, file.why());
    // Counted from the planned time and not from now, so time spent reading does not add up. At 10
    // samples a second, reads that take 30 ms leave a pause of about 70 ms; after a slow read the
    // wait is zero or less and the next sample follows at once.
    next += interval;
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
    if (wait.count() > 0) {
      // timespec wants whole seconds and the rest apart: a wait of 2.5 s becomes 2 and 500000000.
      const timespec pause{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
      // Serves as both the pause and the signal check: it returns the signal's number when one of
      // the blocked signals is pending or arrives, and -1 when the time runs out.
      if (sigtimedwait(&ending, nullptr, &pause) > 0) break;
    }
  }
  if (to_file && !file.commit()) return tool_fail(run, kToolFailed, arguments.csv, file.why());
  return kToolOk;
}
