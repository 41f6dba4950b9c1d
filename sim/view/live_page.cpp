#include "sim/view/live_page.h"

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <thread>

#include "sim/arena_svg.h"
#include "sim/view/brick_view.h"

namespace sim {

namespace {

constexpr auto kEventInterval = std::chrono::milliseconds(100);
constexpr int kThreads = 8;  // each watching page holds one
constexpr std::size_t kMaxRequestBytes = 4096;

const char kPageHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tarvik simulated robot</title>
<style>
body { font-family: sans-serif; margin: 1em; display: flex; gap: 1.5em; align-items: flex-start; }
#arena svg { max-width: 70vw; height: auto; border: 1px solid #999; }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #ddd; }
</style>
</head>
<body data-updates="0">
<div id="arena">
)";

const char kPageTail[] = R"(</div>
<div>
<h1>Simulated robot</h1>
<p id="status">waiting for the brick</p>
<table>
<tr><th>Pose</th><td id="pose">-</td></tr>
<tr><th>Ultrasonic</th><td id="sonar">-</td></tr>
<tr><th>Touch</th><td id="touch">-</td></tr>
<tr><th>Light (lamp on)</th><td id="light">-</td></tr>
<tr><th>Light (lamp off)</th><td id="ambient">-</td></tr>
<tr><th>Sound</th><td id="sound">-</td></tr>
<tr><th>Motor A</th><td id="motorA">-</td></tr>
<tr><th>Motor B</th><td id="motorB">-</td></tr>
<tr><th>Motor C</th><td id="motorC">-</td></tr>
</table>
</div>
<script>
const robot = document.getElementById('robot');
const path = document.getElementById('path');
const set = (id, text) => { document.getElementById(id).textContent = text; };
const maxPoints = 20000;
function show(s) {
  if (s.x !== undefined) {
    const x = s.x.toFixed(1), y = s.y.toFixed(1);
    robot.setAttribute('transform', 'translate(' + x + ' ' + y + ') rotate(' + s.heading.toFixed(1) + ')');
    let points = path.getAttribute('points').split(' ');
    if (points[points.length - 1] !== x + ',' + y) {
      points.push(x + ',' + y);
      if (points.length > maxPoints) points = points.slice(points.length / 2);
      path.setAttribute('points', points.join(' '));
    }
    set('pose', 'x ' + s.x.toFixed(0) + ' mm, y ' + s.y.toFixed(0) + ' mm, heading ' + s.heading.toFixed(0) +
        '\u00b0' + (s.blocked ? ', stalled against something' : ''));
    document.body.dataset.x = x;
    document.body.dataset.y = y;
    document.body.dataset.heading = s.heading.toFixed(1);
  }
  const r = s.sensors;
  set('sonar', r.ultrasonic_cm === 255 ? 'nothing within 2.55 m' : r.ultrasonic_cm + ' cm');
  set('touch', r.touch ? 'pressed' : 'released');
  set('light', r.light_lamp_on + ' %');
  set('ambient', r.light_lamp_off + ' %');
  set('sound', r.sound + ' %');
  for (const m of s.motors)
    set('motor' + m.port, (m.on ? 'power ' + m.power : 'off') + ', ' + m.speed_dps + ' \u00b0/s, ' + m.tacho + '\u00b0');
  set('status', 'live, ' + (s.t_ms / 1000).toFixed(1) + ' s since the brick started');
  document.body.dataset.updates = Number(document.body.dataset.updates) + 1;
}
// page?updates=N stops after N updates: a still picture for tools that wait
// until the page has settled, such as a headless browser.
const limit = Number(new URLSearchParams(location.search).get('updates')) || 0;
const source = new EventSource('events');
source.onmessage = (e) => {
  show(JSON.parse(e.data));
  if (limit && Number(document.body.dataset.updates) >= limit) {
    source.close();
    set('status', 'stopped after ' + limit + ' updates');
  }
};
source.onerror = () => set('status', 'connection to the brick lost; trying again');
</script>
</body>
</html>
)";

std::string page(SimBrick& brick, std::mutex& lock) {
  std::string svg;
  {
    std::lock_guard<std::mutex> held(lock);
    sim_advance(brick);
    if (brick.robot) svg = arena_svg(*brick.robot);
  }
  // Inside HTML the picture goes without its XML declaration.
  if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find('\n') + 1);
  if (svg.empty()) svg = "<svg id=\"none\"><g id=\"path\" points=\"\"></g><g id=\"robot\"></g></svg>\n";
  return kPageHead + svg + kPageTail;
}

}  // namespace

struct LivePage::Server {
  SimBrick& brick;
  std::mutex& lock;
  httplib::Server http;
  std::thread thread;
  std::mutex wake_lock;
  std::condition_variable wake;
  bool stopping = false;

  Server(SimBrick& b, std::mutex& l) : brick(b), lock(l) {}

  bool stopped() {
    std::lock_guard<std::mutex> held(wake_lock);
    return stopping;
  }

  // One event now, then a pause; the stream ends when the page stops.
  bool next_event(httplib::DataSink& sink) {
    if (stopped()) {
      sink.done();
      return true;
    }
    const std::string event = "data: " + brick_view_json(brick, lock) + "\n\n";
    if (!sink.write(event.data(), event.size())) return false;
    std::unique_lock<std::mutex> held(wake_lock);
    wake.wait_for(held, kEventInterval, [this] { return stopping; });
    return true;
  }
};

LivePage::LivePage(SimBrick& brick, std::mutex& lock) : server_(std::make_unique<Server>(brick, lock)) {}

LivePage::~LivePage() { stop(); }

bool LivePage::start(const std::string& host, int port, int& bound_port, std::string& error) {
  Server& s = *server_;
  s.http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  s.http.set_payload_max_length(kMaxRequestBytes);
  s.http.set_read_timeout(5, 0);
  s.http.set_write_timeout(5, 0);
  s.http.Get("/", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_content(page(s.brick, s.lock), "text/html; charset=utf-8");
  });
  s.http.Get("/state", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_content(brick_view_json(s.brick, s.lock), "application/json");
  });
  s.http.Get("/events", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider("text/event-stream",
                                     [&s](std::size_t, httplib::DataSink& sink) { return s.next_event(sink); });
  });
  if (port == 0) {
    bound_port = s.http.bind_to_any_port(host);
  } else {
    bound_port = s.http.bind_to_port(host, port) ? port : -1;
  }
  if (bound_port < 0) {
    error = "cannot listen for the live page on " + host + ":" + std::to_string(port);
    return false;
  }
  s.thread = std::thread([&s] { s.http.listen_after_bind(); });
  return true;
}

void LivePage::stop() {
  Server& s = *server_;
  {
    std::lock_guard<std::mutex> held(s.wake_lock);
    s.stopping = true;
  }
  s.wake.notify_all();
  s.http.stop();
  if (s.thread.joinable()) s.thread.join();
}

}  // namespace sim
