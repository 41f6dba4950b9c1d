// Drives a square with the motors on ports B (left) and A (right), turning on
// the spot at each corner, and reports how far each motor turned.
//
//   drive_square [DEGREES_PER_SIDE]
//
// With TARVIK_BRICKS=sim it drives the simulated brick; with
// TARVIK_SIM_WORLD=arena:default its robot drives, whose wheels are on these
// ports. A robot wired otherwise: change kLeft and kRight.
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <tarvik/tarvik.h>

namespace {

constexpr tarvik::MotorPort kLeft = tarvik::MotorPort::B;
constexpr tarvik::MotorPort kRight = tarvik::MotorPort::A;
constexpr int kPower = 75;
constexpr int kDegreesPerCorner = 180;  // wheel degrees for a quarter turn of a small robot
constexpr auto kStallLimit = std::chrono::seconds(2);

// Ctrl-C stops the drive with both motors braked rather than running on.
volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

bool report(const tarvik::Error& error, const char* what) {
  std::fprintf(stderr, "drive_square: %s: %s\n", what, error.message().c_str());
  return false;
}

// Runs both motors until the left one has turned degrees further, then brakes both.
bool drive(tarvik::Motor& left, int left_power, tarvik::Motor& right, int right_power, int degrees) {
  const auto start = left.rotation_count();
  if (!start) return report(start.error(), "reading the left motor");
  auto last_move = std::chrono::steady_clock::now();
  int32_t last = start.value();
  bool ok = true;
  if (auto run = left.run(left_power); !run)
    ok = report(run.error(), "starting the left motor");
  else if (auto run_right = right.run(right_power); !run_right)
    ok = report(run_right.error(), "starting the right motor");
  while (ok) {
    const auto now = left.rotation_count();
    if (!now) {
      ok = report(now.error(), "reading the left motor");
      break;
    }
    if (std::abs(now.value() - start.value()) >= degrees) break;
    if (stop_requested) {
      ok = false;
      break;
    }
    if (now.value() != last) {
      last = now.value();
      last_move = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_move > kStallLimit) {
      std::fprintf(stderr, "drive_square: the left motor does not turn\n");
      ok = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Both are braked whatever happened, so no motor is left running.
  const bool left_stopped = left.brake().ok();
  const bool right_stopped = right.brake().ok();
  return ok && left_stopped && right_stopped;
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 360;
  if (side <= 0) {
    std::fprintf(stderr, "usage: drive_square [DEGREES_PER_SIDE > 0]\n");
    return 2;
  }
  struct sigaction stop {};
  stop.sa_handler = request_stop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  auto opened = tarvik::Brick::open(tarvik::Context::from_environment());
  if (!opened) return report(opened.error(), "no brick"), 1;
  tarvik::Brick brick = std::move(opened).value();
  tarvik::Motor left = brick.motor(kLeft);
  tarvik::Motor right = brick.motor(kRight);
  if (!left.reset_rotation_count() || !right.reset_rotation_count()) return 1;

  for (int corner = 0; corner < 4; ++corner) {
    if (!drive(left, kPower, right, kPower, side)) return 1;
    if (!drive(left, kPower, right, -kPower, kDegreesPerCorner)) return 1;
  }
  const auto left_count = left.rotation_count();
  const auto right_count = right.rotation_count();
  if (!left_count || !right_count) return report(left_count.error(), "reading the counts"), 1;
  std::printf("left: %d degrees\nright: %d degrees\n", left_count.value(), right_count.value());
  return 0;
}
