// tarvik serve against the baselines measured in the same run: a round trip
// through serve --listen as a ratio to one with tarvik-sim over TCP; the
// same with 500 event streams and a reader that takes nothing open on its
// HTTP place; and readings per second on 50 pages at 10 a second with four
// ports set up, with the server's share of one core.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_peer.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::HttpPeer;
using testing_support::SimProcess;

constexpr int kRoundTrips = 2000;

int last_port(const std::string& text) { return std::atoi(text.c_str() + text.rfind(':') + 1); }

// Mean microseconds of one GETOUTPUTSTATE and its reply on a raw
// connection; negative when a reply did not come.
double round_trip_us(int port) {
  const int fd = testing_support::connect_loopback(port);
  if (fd < 0) return -1;
  const auto began = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    const uint8_t ask[] = {3, 0, 0x00, 0x06, static_cast<uint8_t>(i % 3)};
    if (::send(fd, ask, sizeof ask, MSG_NOSIGNAL) != sizeof ask) return -1;
    uint8_t reply[64];
    std::size_t got = 0;
    while (got < 2 || got < 2u + reply[0]) {
      const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
      if (n <= 0) {
        ::close(fd);
        return -1;
      }
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return std::chrono::duration<double, std::micro>(Clock::now() - began).count() / kRoundTrips;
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
  return peer.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body) &&
         peer.read_to_end(10000) && peer.received().rfind("HTTP/1.1 200", 0) == 0;
}

void BM_ServeRoundTripAgainstTheSimulatorOverTcp(benchmark::State& state) {
  double direct = -1, shared = -1;
  for (auto _ : state) {
    SimProcess sim;
    if (!sim.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0"})) break;
    direct = round_trip_us(last_port(sim.first_line()));
    Serve serve;
    if (!serve.start()) break;
    shared = round_trip_us(serve.listen_port);
  }
  if (direct < 0 || shared < 0) return state.SkipWithError("a server did not start or answer");
  state.counters["direct_us"] = direct;
  state.counters["serve_us"] = shared;
  state.counters["ratio_to_direct"] = shared / direct;
}
BENCHMARK(BM_ServeRoundTripAgainstTheSimulatorOverTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ServeRoundTripWithManyStreamsAndAStuckReader(benchmark::State& state) {
  double idle = -1, busy = -1;
  for (auto _ : state) {
    Serve serve;
    if (!serve.start()) break;
    idle = round_trip_us(serve.listen_port);
    std::vector<std::unique_ptr<HttpPeer>> streams;
    for (int i = 0; i < 100; ++i) {  // the API's own limit of streams
      streams.push_back(std::make_unique<HttpPeer>(serve.http_port, i == 0 ? 4096 : 0));
      streams.back()->send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // 400 more are refused at once; they cost the server an accept each.
    std::vector<std::unique_ptr<HttpPeer>> refused;
    for (int i = 0; i < 400; ++i) {
      refused.push_back(std::make_unique<HttpPeer>(serve.http_port));
      refused.back()->send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    for (std::size_t i = 1; i < streams.size(); ++i) streams[i]->read_until("data: ", 10000);
    busy = round_trip_us(serve.listen_port);
  }
  if (idle < 0 || busy < 0) return state.SkipWithError("serve did not start or answer");
  state.counters["idle_us"] = idle;
  state.counters["with_streams_us"] = busy;
  state.counters["ratio_to_idle"] = busy / idle;
}
BENCHMARK(BM_ServeRoundTripWithManyStreamsAndAStuckReader)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ServeReadingsOnFiftyPages(benchmark::State& state) {
  double per_second = -1, cpu_share = -1;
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
      pages.back()->send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    for (auto& page : pages) page->read_until("data: ", 10000);
    const double cpu_before = cpu_seconds(serve.process.pid());
    std::vector<std::size_t> before;
    for (auto& page : pages) before.push_back(page->received().size());
    // Three seconds of events wait in the pages' sockets, then each is read.
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double cpu_after = cpu_seconds(serve.process.pid());
    for (auto& page : pages) page->read_until("never", 20);
    std::size_t events = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::string& text = pages[i]->received();
      for (std::size_t at = text.find("data: ", before[i]); at != std::string::npos; at = text.find("data: ", at + 1)) ++events;
    }
    per_second = static_cast<double>(events) / seconds / static_cast<double>(pages.size());
    cpu_share = (cpu_after - cpu_before) / seconds;
  }
  if (per_second < 0) return state.SkipWithError("serve did not start");
  state.counters["events_per_s_per_page"] = per_second;
  state.counters["readings_per_s_per_page"] = per_second * 4;
  state.counters["server_cpu_share"] = cpu_share;
}
BENCHMARK(BM_ServeReadingsOnFiftyPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
