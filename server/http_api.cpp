/*
 * Serves the dashboard and turns its HTTP requests into jobs on the brick. A request passes the
 * access check, counts as a sign of life for the motor watchdog if it is under /api/, and is then
 * routed by answer_read or answer_change, which mostly post a job that replies from the brick's
 * thread. Beside this, a timer thread sends the delayed refusals, stops motors whose controller
 * went quiet and queues readings while a stream is open. Readings end up as one JSON text in
 * latest, which the event stream and /api/sensors hand out. Stopping ends the timer first, then
 * the server, then the motors.
 */
#include "server/http_api.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/http_server.h"
#include "server/browser_turns.h"
#include "server/dashboard_page.h"
#include "server/motor_commands.h"
#include "server/motor_watchdog.h"
#include "server/readings_record.h"
#include "server/request_access.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

http::HttpReply json_reply(int status, const json& body) {
  // The text stays on one line (indent -1). Names and messages from the brick may hold bytes that
  // are not UTF-8; the replace handler puts a substitute character there, where dump would
  // otherwise throw.
  return {status, "application/json", body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", {}};
}

http::HttpReply failure(int status, const std::string& why) { return json_reply(status, {{"error", why}}); }

// A brick call that failed: its error as the reply.
http::HttpReply brick_failure(const tarvik::Error& error) {
  // Errors the caller can act on get a 4xx status: a bad argument is 400, an empty mailbox 404,
  // and a file that exists or a refusal by the brick 409. Whatever else went wrong, a lost link
  // among them, is 502, as the fault lies behind this server.
  const int status = error.code() == tarvik::Errc::bad_argument      ? 400
                     : error.code() == tarvik::Errc::already_exists  ? 409
                     : error.code() == tarvik::Errc::no_message      ? 404
                     : error.code() == tarvik::Errc::brick_refused   ? 409
                                                                     : 502;
  return json_reply(status, {{"error", error.message()}, {"kind", std::string(error.name())}});
}

// For calls whose value does not matter to the caller: success becomes {"ok": true} whatever T is.
template <class T>
http::HttpReply done_or_failure(const tarvik::Result<T>& result) {
  return result ? json_reply(200, {{"ok", true}}) : brick_failure(result.error());
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A path part with its %XX escapes undone; a '%' without two hex digits stays.
std::string decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so the length is looked at first. "a%20b" gives high 2
    // and low 0, hence character 32, a blank, and i skips the two digits. In "a%4" or "%zz" the
    // '%' is copied as it stands and the characters after it follow in later rounds.
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The rest of path after prefix, "" when path does not start with it.
std::optional<std::string> after(const std::string& path, const std::string& prefix) {
  // No match gives nullopt, while a path equal to the prefix gives an empty string that still
  // counts as a match, so callers test the optional and not the text.
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return path.substr(prefix.size());
}

}  // namespace

// What the server's callbacks, the brick's jobs and the timer thread share. It is held by
// shared_ptr because a posted job may run after the request that made it has returned; such jobs
// capture self to keep it alive. latest_mutex covers the readings and kinds, timer_mutex the
// delayed answers and the stopping flag, and sensors needs no lock because one thread uses it.
struct HttpApi::State : std::enable_shared_from_this<State> {
  BrickTurns& turns;
  // Const after construction, so the threads read it without a lock. It must stay declared above
  // watchdog, whose constructor takes the heartbeat limit from it.
  const HttpApiSettings settings;
  std::function<void(const std::string&)> log;
  std::function<void()> lost;
  const std::uint64_t client;  // the API's own calls: readings for the streams, the watchdog's stops
  BrowserTurns browsers;
  MotorWatchdog watchdog;
  std::unique_ptr<http::HttpServer> server;

  // Only the brick's thread touches these (inside jobs).
  std::map<int, tarvik::Sensor> sensors;

  std::mutex latest_mutex;
  // Starts as an empty object so that a stream opened before the first reading still gets valid
  // JSON.
  std::string latest = "{}";  // the last readings, for every stream
  std::map<std::string, std::string> kinds;  // port ("1" to "4") -> kind name, as the page chose

  std::mutex timer_mutex;
  std::condition_variable timer_wake;
  bool stopping = false;
  std::vector<std::pair<Clock::time_point, http::HttpRespond>> delayed;  // wrong tokens' answers
  std::thread timer;
  // Set by the timer thread and cleared on the brick's thread, hence atomic. It keeps a slow brick
  // from collecting a queue of readings.
  std::atomic<bool> sampling{false};  // a reading is queued or being taken

  State(BrickTurns& t, HttpApiSettings s, std::function<void(const std::string&)> l, std::function<void()> gone)
      : turns(t), settings(std::move(s)), log(std::move(l)), lost(std::move(gone)), client(t.new_client()),
        browsers(t), watchdog(settings.heartbeat_limit) {}

  void say(const std::string& line) {
    if (log) log(line);
  }

  using Turn = std::shared_ptr<const BrowserTurns::Turn>;

  // Runs f on the brick in the asker's turn, then answers with its reply.
  void on_brick(const Turn& turn, http::HttpRespond respond, std::function<http::HttpReply(tarvik::Brick&)> f) {
    // The job holds three things until it is done: self keeps this state alive, turn keeps the
    // browser's client number remembered so its next call joins the same turn, and respond carries
    // the answer. respond is copied into the job, not moved, because it is needed below when the
    // post is refused.
    auto self = shared_from_this();
    const bool posted = turns.post(turn->client, [self, turn, respond, f = std::move(f)](tarvik::Brick& brick) {
      respond(f(brick));
    });
    if (!posted) respond(failure(503, "the brick is busy with other clients' calls"));
  }

  void answer(const http::HttpRequest& request, http::HttpRespond respond) {
    // The third argument says whether this server speaks HTTPS, which is known by whether TLS
    // settings were given.
    const AccessVerdict access = check_access(request, settings.token, settings.tls != nullptr);
    if (access.status == 403) {
      say("refused a request from another site's page (" + request.header("origin") + ")");
      return respond(failure(403, "requests from another site's page are refused"));
    }
    if (access.status == 401) {
      say("refused a request without the right token: " + request.method + " " + request.path);
      std::lock_guard lock(timer_mutex);
      // The answer is put aside with the time it falls due, and the timer thread sends it. Nothing
      // sleeps here, so a wrong token costs its sender time without holding up the thread that
      // brought the request.
      delayed.emplace_back(Clock::now() + settings.wrong_token_delay, std::move(respond));
      timer_wake.notify_all();
      return;
    }
    // The three methods that change something go to answer_change; anything else, GET included, is
    // treated as a read.
    const bool change = request.method == "POST" || request.method == "PUT" || request.method == "DELETE";
    if (request.path == "/" || request.path == "/index.html") {
      if (change) return respond(failure(405, "the page changes nothing"));
      // The page itself is served without a call to the brick, so it opens even while the brick is
      // busy.
      http::HttpReply page{200, "text/html; charset=utf-8", dashboard_page(), {}};
      if (!access.set_cookie.empty()) page.headers.emplace_back("Set-Cookie", access.set_cookie);
      // The browser's own turns on the brick from now on.
      if (const std::string cookie = BrowserTurns::cookie_for(request, settings.tls != nullptr); !cookie.empty())
        page.headers.emplace_back("Set-Cookie", cookie);
      // The page has its script and style inline, so the policy must allow 'unsafe-inline', and
      // 'self' covers its API calls and event stream. frame-ancestors 'none' keeps other sites
      // from showing the page in a frame and luring clicks onto its buttons.
      page.headers.emplace_back("Content-Security-Policy", "default-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
      return respond(page);
    }
    if (request.path.rfind("/api/", 0) != 0) return respond(failure(404, "no such page"));
    // Placed before the routing, so reads and commands count as signs of life just as a heartbeat
    // does. Refused requests have returned above and do not keep motors running.
    watchdog.heard(Clock::now());
    if (request.path == "/api/heartbeat") {
      if (!change) return respond(failure(405, "POST a heartbeat"));
      return respond(json_reply(200, {{"ok", true}}));
    }
    // A body of the wrong shape ({"power": "x"}, an array) is the client's fault.
    const Turn turn = browsers.turn_of(request);
    // The handlers get their own copy of respond, so the one here still works after a throw. A
    // field of the wrong type throws while the body is read, which happens before a job is posted,
    // so the request is not answered twice.
    try {
      if (change) return answer_change(turn, request, respond);
      answer_read(turn, request, respond);
    } catch (const nlohmann::json::exception&) {
      respond(failure(400, "the body's fields are not of their kinds"));
    }
  }

  void answer_read(const Turn& turn, const http::HttpRequest& request, http::HttpRespond respond) {
    const std::string& path = request.path;
    if (path == "/api/info") {
      return on_brick(turn, std::move(respond), [](tarvik::Brick& brick) {
        auto info = brick.info();
        if (!info) return brick_failure(info.error());
        // A failed battery reading does not spoil the reply: battery_mv becomes null and the rest
        // is still sent. A failed info() above ends it with an error.
        auto battery = brick.battery_millivolts();
        json body{{"name", info.value().name},
                  {"resource", brick.resource_name()},
                  {"free_flash", info.value().free_flash},
                  {"firmware", std::to_string(info.value().firmware.major) + "." +
                                   std::to_string(info.value().firmware.minor)},
                  {"battery_mv", battery ? json(battery.value()) : json(nullptr)}};
        return json_reply(200, body);
      });
    }
    if (path == "/api/sensors") {
      // Answered from the last sample without a call to the brick. Samples are taken only while a
      // stream is open, so without one these readings may be old.
      std::lock_guard lock(latest_mutex);
      return respond({200, "application/json", latest + "\n", {}});
    }
    if (path == "/api/arena") {
      return on_brick(turn, std::move(respond), [](tarvik::Brick& brick) {
        auto picture = brick.arena_picture();
        if (!picture) return brick_failure(picture.error());
        // Two layers: the result says whether the call worked, the optional inside whether there
        // is a picture. On the 404 the dashboard leaves its arena panel hidden.
        if (!picture.value()) return failure(404, "this brick is in no arena");
        return http::HttpReply{200, "image/svg+xml", std::move(*picture.value()), {}};
      });
    }
    if (path == "/api/files") {
      return on_brick(turn, std::move(respond), [](tarvik::Brick& brick) {
        auto files = brick.files("*.*");
        if (!files) return brick_failure(files.error());
        json list = json::array();
        for (const auto& file : files.value()) list.push_back({{"name", file.name}, {"size", file.size}});
        return json_reply(200, {{"files", list}});
      });
    }
    if (auto name = after(path, "/api/files/")) {
      // The name is decoded here, on the way in, and moved into the job, which outlives the
      // request and must not refer to it.
      return on_brick(turn, std::move(respond), [file = decoded(*name)](tarvik::Brick& brick) {
        auto bytes = brick.download(file);
        if (!bytes) return brick_failure(bytes.error());
        http::HttpReply reply{200, "application/octet-stream",
                              std::string(bytes.value().begin(), bytes.value().end()), {}};
        reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file + "\"");
        return reply;
      });
    }
    if (path == "/api/programs") {
      return on_brick(turn, std::move(respond), [](tarvik::Brick& brick) {
        auto running = brick.running_program();
        if (!running) return brick_failure(running.error());
        // No running program is a normal answer, null, and not an error.
        return json_reply(200, {{"running", running.value() ? json(*running.value()) : json(nullptr)}});
      });
    }
    if (auto box = after(path, "/api/messages/")) {
      // atoi gives 0 for text without a leading number. The number goes to the brick unchecked
      // here, and an error from there becomes the reply.
      const int number = std::atoi(box->c_str());
      return on_brick(turn, std::move(respond), [number](tarvik::Brick& brick) {
        auto text = brick.read_message(number);
        if (!text) return brick_failure(text.error());
        return json_reply(200, {{"box", number}, {"text", text.value()}});
      });
    }
    // Reached for reads of the motor paths, /api/motors/stop included: the resource exists but the
    // method is wrong, so 405 and not 404.
    if (after(path, "/api/motors")) return respond(failure(405, "motors change only by POST"));
    respond(failure(404, "no such resource"));
  }

  void answer_change(const Turn& turn, const http::HttpRequest& request, http::HttpRespond respond) {
    const std::string& path = request.path;
    // Uploads are the file's own bytes; every other body is a JSON object
    // (or nothing), whatever Content-Type says.
    json body = json::object();
    // Decided by path alone, so a DELETE of a file skips the JSON parsing too.
    const bool upload = path.rfind("/api/files/", 0) == 0;
    if (!upload && !request.body.empty()) {
      // With the last argument false, bad JSON gives a discarded value and no exception. Valid
      // JSON that is no object, such as [1] or 5, is refused as well, because the code below looks
      // fields up by name.
      body = json::parse(request.body, nullptr, false);
      if (body.is_discarded() || !body.is_object())
        return respond(failure(400, "the body is no JSON object"));
    }
    auto self = shared_from_this();
    // Must come before the general motor paths, which would take "stop" for a motor's name and
    // answer 404.
    if (path == "/api/motors/stop") {
      return on_brick(turn, std::move(respond), [self](tarvik::Brick& brick) {
        // The watchdog forgets the three ports inside the job, so the change keeps its order with
        // motor commands queued before and after it.
        for (int port = 0; port < 3; ++port) self->watchdog.stopped(port);
        return done_or_failure(brick.stop_motors());
      });
    }
    if (path == "/api/motors" || after(path, "/api/motors/")) {
      // Several motors go in one turn, back to back: a drive's wheels start
      // together, with no other client's telegram between them.
      MotorCommands orders;
      if (path == "/api/motors") {
        orders = several_motors(body);
      } else {
        const int port = motor_port(path.substr(std::string("/api/motors/").size()));
        if (port < 0) return respond(failure(404, "motors are A, B and C"));
        orders = one_motor(port, body);
      }
      // The commands are checked before anything is posted: one bad entry refuses the whole
      // request and no motor moves.
      if (!orders.refusal.empty()) return respond(failure(400, orders.refusal));
      return on_brick(turn, std::move(respond), [self, commands = std::move(orders.commands)](tarvik::Brick& brick) {
        // Starts out as success and keeps the first failure. The loop does not break off: if B
        // fails, C is still commanded and the reply reports B's error.
        tarvik::Result<void> first;
        for (const MotorCommand& command : commands)
          if (auto done = self->command_motor(brick, command); !done && first) first = done;
        return done_or_failure(first);
      });
    }
    if (auto port = after(path, "/api/sensors/")) {
      const int number = std::atoi(port->c_str());
      // A missing kind reads as "", which is refused below; a kind that is no string throws and
      // becomes the 400 in answer.
      const auto kind = kind_named(body.value("kind", ""));
      if (number < 1 || number > 4) return respond(failure(404, "sensor ports are 1 to 4"));
      // "none" has no sensor kind behind it but is a valid wish: it clears the port.
      if (!kind && body.value("kind", "") != "none")
        return respond(failure(400, "kind is touch, sound, light, light_lamp_on, ultrasonic or none"));
      {
        // Changed at once on this thread, while the sensor itself is set up later in the job. The
        // lock is needed because sample copies kinds on the brick's thread.
        std::lock_guard lock(latest_mutex);
        if (kind) kinds[std::to_string(number)] = body.value("kind", "");
        else kinds.erase(std::to_string(number));
      }
      return on_brick(turn, std::move(respond), [self, number, kind](tarvik::Brick& brick) {
        // The old sensor goes first, since emplace leaves an existing entry as it is and the port
        // would keep its former kind.
        self->sensors.erase(number);
        if (!kind) return json_reply(200, {{"ok", true}});
        auto sensor = brick.sensor(static_cast<tarvik::SensorPort>(number), *kind);
        if (!sensor) return brick_failure(sensor.error());
        self->sensors.emplace(number, sensor.value());
        return json_reply(200, {{"ok", true}});
      });
    }
    if (auto name = after(path, "/api/files/")) {
      const std::string file = decoded(*name);
      if (request.method == "DELETE")
        return on_brick(turn, std::move(respond), [file](tarvik::Brick& brick) { return done_or_failure(brick.remove(file)); });
      // The body is copied into the job because request is only a reference and may be gone when
      // the brick's turn comes.
      return on_brick(turn, std::move(respond), [file, bytes = request.body](tarvik::Brick& brick) {
        tarvik::UploadOptions options;
        // An upload under a name already on the brick asks to take that file's place.
        options.replace = true;
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        return done_or_failure(brick.upload(file, data, options));
      });
    }
    // Stopping needs no name, as it concerns whatever program is running; starting takes the name
    // from the path below.
    if (path == "/api/programs" && request.method == "DELETE")
      return on_brick(turn, std::move(respond), [](tarvik::Brick& brick) { return done_or_failure(brick.stop_program()); });
    if (auto name = after(path, "/api/programs/")) {
      return on_brick(turn, std::move(respond),
                      [file = decoded(*name)](tarvik::Brick& brick) { return done_or_failure(brick.start_program(file)); });
    }
    if (auto box = after(path, "/api/messages/")) {
      const int number = std::atoi(box->c_str());
      // A missing text sends an empty message; one that is no string ends as a 400.
      const std::string text = body.value("text", "");
      return on_brick(turn, std::move(respond),
                      [number, text](tarvik::Brick& brick) { return done_or_failure(brick.send_message(number, text)); });
    }
    respond(failure(404, "no such resource"));
  }

  // On the brick's thread; the watchdog counts what it starts.
  tarvik::Result<void> command_motor(tarvik::Brick& brick, const MotorCommand& command) {
    tarvik::Motor motor = brick.motor(static_cast<tarvik::MotorPort>(command.port));
    if (command.action == MotorCommand::Action::run) {
      auto ran = motor.run(command.power);
      // Counted from the moment the brick accepted the command, and not at all if it failed, so
      // the watchdog does not guard a motor that was never started.
      if (ran) watchdog.started(command.port, Clock::now());
      return ran;
    }
    watchdog.stopped(command.port);
    return command.action == MotorCommand::Action::brake ? motor.brake() : motor.coast();
  }

  // One reading of every port the page set up, the motors' counts, and why
  // motors stopped on their own; on the brick's thread.
  void sample(tarvik::Brick& brick) {
    // A port whose reading fails is reported as null while the other ports keep their values, so
    // one bad sensor does not cost the whole sample.
    json readings = json::object();
    for (auto& [port, sensor] : sensors) {
      auto value = sensor.read();
      readings[std::to_string(port)] = value ? json(value.value()) : json(nullptr);
    }
    json motors = json::object();
    for (int port = 0; port < 3; ++port) {
      auto count = brick.motor(static_cast<tarvik::MotorPort>(port)).rotation_count();
      // The motor counts are read in every sample, even with no sensor set up, so a broken link
      // shows here and is passed on to lost.
      if (!count && count.code() == tarvik::Errc::link_lost && lost) lost();
      motors[std::string(1, static_cast<char>('A' + port))] = count ? json(count.value()) : json(nullptr);
    }
    // Milliseconds of the steady clock: good for differences between samples, as the page's plots
    // use them, but not a time of day.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    json state{{"t_ms", since.count()}, {"sensors", readings}, {"rotation", motors},
               {"stopped_why", watchdog.why_stopped()}};
    if (auto pose = brick.robot_pose(); pose && pose.value())
      state["pose"] = {{"x", pose.value()->x_mm}, {"y", pose.value()->y_mm},
                       {"heading", pose.value()->heading_deg}, {"blocked", pose.value()->blocked},
                       {"left", std::string(1, static_cast<char>('A' + static_cast<int>(pose.value()->wheels.left)))},
                       {"right", std::string(1, static_cast<char>('A' + static_cast<int>(pose.value()->wheels.right)))}};
    // Taken only now, after the slow calls to the brick, so streams and requests wait no longer
    // than it takes to write the text.
    std::lock_guard lock(latest_mutex);
    state["kinds"] = kinds;
    latest = state.dump(-1, ' ', false, json::error_handler_t::replace);
  }

  // The wrong tokens' delayed answers, the watchdog and the readings.
  void timer_loop() {
    auto self = shared_from_this();
    Clock::time_point next_sample = Clock::now();
    std::unique_lock lock(timer_mutex);
    while (!stopping) {
      // Wakes at least every 20 ms for the delayed answers and the watchdog, and sooner if a
      // sample falls due first: with next_sample 5 ms away it sleeps 5 ms. When next_sample is
      // already past, as it is while no stream is open, the full tick is used, which keeps the
      // loop from spinning.
      const Clock::time_point tick = Clock::now() + std::chrono::milliseconds(20);
      timer_wake.wait_until(lock, next_sample > Clock::now() ? std::min(tick, next_sample) : tick);
      const Clock::time_point now = Clock::now();
      std::vector<http::HttpRespond> due;
      // Answers that are due are moved out under the lock and sent after it is released, so a slow
      // send does not block answer(), which needs the same mutex to add one.
      std::erase_if(delayed, [&](auto& entry) {
        if (entry.first > now) return false;
        due.push_back(std::move(entry.second));
        return true;
      });
      lock.unlock();
      for (auto& respond : due) respond(failure(401, "a token is needed (the one serve printed)"));
      const std::array<bool, 3> overdue = watchdog.overdue(now);
      if (overdue[0] || overdue[1] || overdue[2]) {
        say("motors stopped: the controller went quiet");
        // Posted under the API's own client number, so it takes its turn apart from the browsers'
        // calls. The job carries its own copy of the flags and lets just the overdue motors coast.
        turns.post(client, [overdue](tarvik::Brick& brick) {
          for (int port = 0; port < 3; ++port)
            if (overdue[static_cast<std::size_t>(port)]) (void)brick.motor(static_cast<tarvik::MotorPort>(port)).coast();
        });
      }
      // Skipped when no stream is open, so an unwatched brick is left to other clients, and when
      // the last sample has not finished.
      if (now >= next_sample && !sampling && server && server->streams() > 0) {
        sampling = true;
        // On a fixed beat, so the tick's lateness does not slow the readings.
        next_sample += settings.reading_interval;
        // With an interval of 100 ms, a sample due at 1000 and taken at 1007 puts the next at
        // 1100, not 1107. If the loop got there only at 1250, 1100 is past, so the beat restarts
        // at 1350 and the missed samples are not made up in a burst.
        if (next_sample < now) next_sample = now + settings.reading_interval;
        if (!turns.post(client, [self](tarvik::Brick& brick) {
              self->sample(brick);
              self->sampling = false;
            }))
          sampling = false;
      }
      // Taken again before the loop looks at stopping and waits, as both need the mutex held.
      lock.lock();
    }
  }
};

HttpApi::HttpApi(BrickTurns& turns, HttpApiSettings settings, std::function<void(const std::string&)> log,
                 std::function<void()> lost)
    : state_(std::make_shared<State>(turns, std::move(settings), std::move(log), std::move(lost))) {}

HttpApi::~HttpApi() { stop(); }

bool HttpApi::start(const std::string& host, int port, int& bound_port, std::string& error) {
  http::HttpSetup setup;
  // The server belongs to the state, so callbacks holding a shared_ptr would form a ring that is
  // never freed. They hold a weak one and lock it for the length of a call.
  std::weak_ptr<State> weak = state_;
  setup.answer_later = [weak](const http::HttpRequest& request, http::HttpRespond respond) {
    if (auto state = weak.lock()) state->answer(request, std::move(respond));
  };
  setup.allow_changes = true;
  setup.max_body_bytes = state_->settings.max_upload_bytes;
  setup.max_waiting = state_->settings.max_clients;
  setup.max_streams = state_->settings.max_streams;
  setup.stall_limit = state_->settings.stream_stall_limit;
  setup.events_path = "/api/events";
  setup.admit_stream = [weak](const http::HttpRequest& request) -> http::HttpReply {
    auto state = weak.lock();
    if (!state) return failure(503, "ending");
    // Streams do not pass through answer(), so the same access check is made here. A refusal is
    // sent without the delay used there.
    const AccessVerdict access = check_access(request, state->settings.token, state->settings.tls != nullptr);
    if (access.status != 200) {
      state->say("refused an event stream without the right token");
      return failure(access.status, access.status == 403 ? "another site's page" : "a token is needed");
    }
    // Opening a stream is one sign of life; after that the page's heartbeats have to follow, as
    // sending events does not count.
    state->watchdog.heard(Clock::now());
    return {};
  };
  setup.event = [weak]() -> std::string {
    auto state = weak.lock();
    if (!state) return "{}";
    std::lock_guard lock(state->latest_mutex);
    return state->latest;
  };
  // Events go out at the interval at which samples are taken, so a stream may repeat a text or
  // miss one when the two beats drift.
  setup.event_interval = state_->settings.reading_interval;
  setup.tls = state_->settings.tls;
  state_->server = std::make_unique<http::HttpServer>(std::move(setup));
  if (!state_->server->start(host, port, bound_port, error)) return false;
  // Started last, when state_->server is set, because the loop reads that pointer without a lock.
  // If listening failed there is no thread to join.
  state_->timer = std::thread([state = state_.get()] { state->timer_loop(); });
  return true;
}

std::size_t HttpApi::streams() const { return state_ && state_->server ? state_->server->streams() : 0; }

void HttpApi::stop() {
  if (!state_) return;
  {
    // The flag is set under the mutex so the timer thread cannot miss the wake-up between testing
    // it and going to sleep.
    std::lock_guard lock(state_->timer_mutex);
    state_->stopping = true;
  }
  state_->timer_wake.notify_all();
  // The timer goes first because its loop uses the server. joinable() covers a start that failed
  // or never came, and a second stop, which the destructor brings about.
  if (state_->timer.joinable()) state_->timer.join();
  if (state_->server) state_->server->stop();
  // Every motor this API started stops before the brick goes to anyone else.
  std::array<bool, 3> started{};
  // Asking for the latest time there is makes the heartbeat limit count as run out. This comes
  // after the server has stopped, so that new requests do not start a motor behind it.
  const std::array<bool, 3> overdue = state_->watchdog.overdue(Clock::time_point::max());
  started = overdue;
  if (started[0] || started[1] || started[2]) {
    // Uses call where the rest of the code uses post, with the flags copied into the job.
    state_->turns.call(state_->client, [started](tarvik::Brick& brick) {
      for (int port = 0; port < 3; ++port)
        if (started[static_cast<std::size_t>(port)]) (void)brick.motor(static_cast<tarvik::MotorPort>(port)).coast();
      return true;
    }, false);
  }
}

}  // namespace server
