// tarvik serve against the baselines measured in the same run: a round trip
// through serve --listen as a ratio to one with tarvik-sim over TCP, the
// blocks of each taken in turn; the same with 500 event streams and a
// reader that takes nothing open on its HTTP place, against one idle; and
// readings per second on 50 pages at 10 a second with four ports set up,
// with the server's share of one core.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brief_run.h"
#include "tests/support/framed_exchange.h"
#include "tests/support/http_peer.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::HttpPeer;
using testing_support::SimProcess;

constexpr int kBlock = 200;  // round trips timed together

int last_port(const std::string& text) { return std::atoi(text.c_str() + text.rfind(':') + 1); }

// A raw connection that asks GETOUTPUTSTATE again and again.
class Asker {
 public:
  explicit Asker(int port) : fd_(testing_support::connect_loopback(port)) {
    if (fd_ >= 0) testing_support::bound_reply_waits(fd_, 10000);
  }
  ~Asker() {
    if (fd_ >= 0) ::close(fd_);
  }
  Asker(const Asker&) = delete;
  Asker& operator=(const Asker&) = delete;

  // Mean microseconds of n round trips; negative when a reply did not come.
  double mean_us(int n) {
    if (fd_ < 0) return -1;
    const auto began = Clock::now();
    for (int i = 0; i < n; ++i)
      if (testing_support::framed_exchange(fd_, {0x00, 0x06, static_cast<uint8_t>(i % 3)}).empty()) return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - began).count() / n;
  }

 private:
  int fd_ = -1;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// Medians of blocks of round trips on each connection, the blocks taken in
// turn, so a machine that gets busier or quieter meanwhile weighs on both
// alike; negative when a reply did not come.
std::vector<double> interleaved_medians(std::vector<Asker*> askers, int blocks) {
  std::vector<std::vector<double>> times(askers.size());
  for (int b = 0; b < blocks; ++b) {
    for (std::size_t i = 0; i < askers.size(); ++i) {
      const double us = askers[i]->mean_us(kBlock);
      if (us < 0) return std::vector<double>(askers.size(), -1);
      times[i].push_back(us);
    }
  }
  std::vector<double> medians;
  for (auto& t : times) medians.push_back(median(t));
  return medians;
}

// The user and system time a process has used, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Serve {
  SimProcess process;
  int listen_port = -1, http_port = -1;
  bool start() {
    ::setenv("TARVIK_BRICKS", "sim", 1);
    if (!process.start(testing_support::tarvik_path(), {"serve", "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"}) ||
        !process.wait_for_lines(1, 10000))
      return false;
    listen_port = last_port(process.first_line());
    const std::string out = process.output();
    http_port = std::atoi(out.c_str() + out.find("http://127.0.0.1:") + 17);
    return listen_port > 0 && http_port > 0;
  }
};

bool post(int port, const std::string& path, const std::string& body) {
  HttpPeer peer(port);
  return peer.send(testing_support::request_text(port, "POST", path, body, "Content-Type: application/json\r\n")) &&
         peer.read_to_end(10000) && testing_support::status_of(peer.received()) == 200;
}

void BM_ServeRoundTripAgainstTheSimulatorOverTcp(benchmark::State& state) {
  double direct = -1, shared = -1;
  for (auto _ : state) {
    SimProcess sim;
    if (!sim.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0"})) break;
    Serve serve;
    if (!serve.start()) break;
    Asker to_sim(last_port(sim.first_line())), to_serve(serve.listen_port);
    const auto medians = interleaved_medians({&to_sim, &to_serve}, bench_support::iterations(25));
    direct = medians[0];
    shared = medians[1];
  }
  if (direct < 0 || shared < 0) return state.SkipWithError("a server did not start or answer");
  state.counters["direct_us"] = direct;
  state.counters["serve_us"] = shared;
  state.counters["ratio_to_direct"] = shared / direct;
}
BENCHMARK(BM_ServeRoundTripAgainstTheSimulatorOverTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

// 500 event streams and a reader that takes nothing on one serve's HTTP
// place, against a second serve with none, their blocks taken in turn.
void BM_ServeRoundTripWith500StreamsAndAStuckReader(benchmark::State& state) {
  double idle = -1, busy = -1;
  for (auto _ : state) {
    Serve loaded, quiet;
    if (!loaded.start() || !quiet.start()) break;
    std::vector<std::unique_ptr<HttpPeer>> streams;
    for (int i = 0; i < 500; ++i) {
      streams.push_back(std::make_unique<HttpPeer>(loaded.http_port));
      streams.back()->send(testing_support::request_text(loaded.http_port, "GET", "/api/events"));
    }
    HttpPeer stuck(loaded.http_port, 4096);
    stuck.send(testing_support::request_text(loaded.http_port, "GET", "/api/events"));
    for (auto& stream : streams)
      if (!stream->read_until("data: ", 20000)) return state.SkipWithError("an event stream was not served");
    Asker to_loaded(loaded.listen_port), to_quiet(quiet.listen_port);
    const auto medians = interleaved_medians({&to_quiet, &to_loaded}, bench_support::iterations(25));
    idle = medians[0];
    busy = medians[1];
  }
  if (idle < 0 || busy < 0) return state.SkipWithError("serve did not start or answer");
  state.counters["idle_us"] = idle;
  state.counters["with_streams_us"] = busy;
  state.counters["ratio_to_idle"] = busy / idle;
}
BENCHMARK(BM_ServeRoundTripWith500StreamsAndAStuckReader)->Iterations(1)->Unit(benchmark::kMillisecond);

// 50 pages on the event stream with four ports set up, at 10 readings a
// second each: events and distinct readings (by their time) a page gets a
// second, and the server's share of one core meanwhile.
void BM_ServeReadingsOnFiftyPages(benchmark::State& state) {
  double events_per_second = -1, readings_per_second = -1, cpu_share = -1;
  for (auto _ : state) {
    Serve serve;
    if (!serve.start()) break;
    const char* kinds[] = {"touch", "sound", "light", "ultrasonic"};
    for (int port = 1; port <= 4; ++port)
      if (!post(serve.http_port, "/api/sensors/" + std::to_string(port), std::string("{\"kind\":\"") + kinds[port - 1] + "\"}"))
        return state.SkipWithError("a sensor was not set up");
    std::vector<std::unique_ptr<HttpPeer>> pages;
    for (int i = 0; i < 50; ++i) {
      pages.push_back(std::make_unique<HttpPeer>(serve.http_port));
      pages.back()->send(testing_support::request_text(serve.http_port, "GET", "/api/events"));
    }
    for (auto& page : pages)
      if (!page->read_until("\"t_ms\"", 10000)) return state.SkipWithError("a page got no readings");
    const double cpu_before = cpu_seconds(serve.process.pid());
    // The events of a few seconds wait in the pages' sockets, then each is
    // read; those whose reading was taken meanwhile count (serve stamps them
    // with the same monotonic clock).
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(bench_support::brief_run() ? 500 : 5000));
    const auto ended = Clock::now();
    const double seconds = std::chrono::duration<double>(ended - began).count();
    const double cpu_after = cpu_seconds(serve.process.pid());
    auto ms = [](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    std::size_t events = 0, readings = 0;
    for (auto& page : pages) {
      page->read_until("never", 20);
      const std::string& text = page->received();
      std::set<long long> times;
      for (std::size_t at = text.find("\"t_ms\":"); at != std::string::npos; at = text.find("\"t_ms\":", at + 1)) {
        const long long t = std::atoll(text.c_str() + at + 7);
        if (t < ms(began) || t >= ms(ended)) continue;
        ++events;
        times.insert(t);
      }
      readings += times.size();
    }
    events_per_second = static_cast<double>(events) / seconds / static_cast<double>(pages.size());
    readings_per_second = static_cast<double>(readings) / seconds / static_cast<double>(pages.size());
    cpu_share = (cpu_after - cpu_before) / seconds;
  }
  if (events_per_second < 0) return state.SkipWithError("serve did not start");
  state.counters["events_per_s_per_page"] = events_per_second;
  // Each reading holds all four ports.
  state.counters["port_readings_per_s_per_page"] = readings_per_second * 4;
  state.counters["server_cpu_share"] = cpu_share;
}
BENCHMARK(BM_ServeReadingsOnFiftyPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
