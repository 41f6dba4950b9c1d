// Runs through the library's calls, the failing ones too (places that hold
// nothing, a brick that is not there, refusals, the ultrasonic sensor), with
// a log handler that keeps what it gets: the library itself must write
// nothing on standard output or standard error
// (tests/library_writes_nothing_check.cmake runs it and looks).
#include <tarvik/tarvik.h>

#include <mutex>
#include <string>
#include <vector>

int main() {
  tarvik::Settings settings;
  settings.bricks = "sim, tcp:127.0.0.1:1, floppy:a, serial:/nonexistent/tty";
  tarvik::Context context(settings);
  std::vector<std::string> logged;
  std::mutex logged_lock;  // a handler may be called from several threads (searches probe side by side)
  context.set_log_handler(
      [&](tarvik::LogLevel, std::string_view line) {
        const std::lock_guard<std::mutex> held(logged_lock);
        logged.emplace_back(line);
      },
      tarvik::LogLevel::trace);
  int failures = 0;
  const tarvik::SearchResult found = tarvik::find(context);
  if (found.candidates.size() != 1 || found.report.size() < 2) ++failures;
  if (tarvik::Brick::open(context, "Nobody").ok()) ++failures;
  if (tarvik::Brick::open(context, tarvik::Tcp{"127.0.0.1", 1}).ok()) ++failures;
  auto opened = tarvik::Brick::open(context, tarvik::Sim{});
  if (!opened) return 2;
  tarvik::Brick brick = std::move(opened).value();
  auto sonar = brick.sensor(tarvik::SensorPort::S4, tarvik::SensorKind::ultrasonic);
  if (!sonar || !sonar.value().read()) ++failures;
  if (brick.play_tone(99999, 10).ok()) ++failures;
  if (brick.start_program("Missing.rxe").ok()) ++failures;
  if (brick.stop_program().ok()) ++failures;
  if (brick.read_message(1).ok()) ++failures;
  if (!brick.upload("quiet.txt", std::vector<uint8_t>(5000, 7))) ++failures;
  if (!brick.download("quiet.txt")) ++failures;
  if (brick.download("absent.txt").ok()) ++failures;
  if (!brick.drive(30, 30, std::chrono::milliseconds(20))) ++failures;
  if (logged.empty()) ++failures;  // the search's notes came to the handler
  return failures;
}
