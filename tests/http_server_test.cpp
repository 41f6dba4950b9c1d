// The live page's HTTP server on its own: the request heads it reads, the
// answers and refusals, event streams fanned out to many readers, and
// clients that are silent, slow or too many, none of which holds up the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/event_streams.h"
#include "http/http_request.h"
#include "http/http_server.h"
#include "support/http_peer.h"

using testing_support::http_get;
using testing_support::HttpPeer;

namespace {

constexpr std::size_t kMaxHead = 64;

// Waits for a condition the server's thread brings about, up to a hang guard.
template <class Condition>
bool wait_until(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(HttpRequestHead, ReadsTheRequestLineAndRefusesWhatIsNoRequest) {
  struct Case {
    std::string bytes;
    http::HeadResult result;
    const char* path;  // when done
    const char* query;
    std::size_t used;
  };
  const Case cases[] = {
      {"GET /state HTTP/1.1\r\nHost: x\r\n\r\n", http::HeadResult::kDone, "/state", "", 32},
      {"GET /?updates=3 HTTP/1.0\n\nrest", http::HeadResult::kDone, "/", "updates=3", 26},
      {"\r\n\r\nGET /a HTTP/1.1\r\n\r\n", http::HeadResult::kDone, "/a", "", 23},  // blank lines first
      {"GET http://host:80/events HTTP/1.1\r\n\r\n", http::HeadResult::kDone, "/events", "", 38},
      {"GET /state HTTP/1.1\r\nHost: x\r\n", http::HeadResult::kNeedMore, "", "", 0},
      {"GET /sta", http::HeadResult::kNeedMore, "", "", 0},
      {"", http::HeadResult::kNeedMore, "", "", 0},
      {"GET /state\r\n", http::HeadResult::kBad, "", "", 0},  // no version: known as soon as the line ends
      {"GET /state HTTP/2.0\r\n\r\n", http::HeadResult::kBad, "", "", 0},
      {"GET state HTTP/1.1\r\n\r\n", http::HeadResult::kBad, "", "", 0},
      {"GET  / HTTP/1.1\r\n\r\n", http::HeadResult::kBad, "", "", 0},
      {"G(T / HTTP/1.1\r\n\r\n", http::HeadResult::kBad, "", "", 0},
      {std::string("GET /\x01 HTTP/1.1\r\n\r\n"), http::HeadResult::kBad, "", "", 0},
      {"GET / HTTP/1.1\r\nX: " + std::string(kMaxHead, 'x'), http::HeadResult::kTooLarge, "", "", 0},
      {std::string(kMaxHead, '\n'), http::HeadResult::kTooLarge, "", "", 0},
  };
  for (const Case& c : cases) {
    http::HttpRequest request;
    std::size_t used = 0;
    EXPECT_EQ(http::parse_request_head(c.bytes, kMaxHead, request, used), c.result) << c.bytes;
    if (c.result != http::HeadResult::kDone) continue;
    EXPECT_EQ(request.method, "GET") << c.bytes;
    EXPECT_EQ(request.path, c.path) << c.bytes;
    EXPECT_EQ(request.query, c.query) << c.bytes;
    EXPECT_EQ(used, c.used) << c.bytes;
  }
}

TEST(EventStreams, AnEventOfSeveralLinesIsOneEvent) {
  EXPECT_EQ(http::event_text("{\"a\":1}"), "data: {\"a\":1}\n\n");
  EXPECT_EQ(http::event_text("one\ntwo"), "data: one\ndata: two\n\n");
}

// A server whose page is "page", whose state is "state" and whose events
// are numbered, from a few to `event_bytes` long.
class HttpServerTest : public ::testing::Test {
 protected:
  void start(http::HttpSetup setup = {}, std::size_t event_bytes = 0) {
    setup.answer = [](const http::HttpRequest& request) -> http::HttpReply {
      if (request.path == "/") return {200, "text/html", "page"};
      if (request.path == "/state") return {200, "application/json", "state"};
      return {404, "", "none\n"};
    };
    setup.event = [this, event_bytes] {
      std::string event = "event " + std::to_string(++events_);
      if (event.size() < event_bytes) event.resize(event_bytes, '.');
      return event;
    };
    setup.event_interval = std::chrono::milliseconds(20);
    server_ = std::make_unique<http::HttpServer>(std::move(setup));
    std::string error;
    ASSERT_TRUE(server_->start("127.0.0.1", 0, port_, error)) << error;
  }
  std::unique_ptr<HttpPeer> stream(int receive_buffer = 0) {
    auto peer = std::make_unique<HttpPeer>(port_, receive_buffer);
    EXPECT_TRUE(peer->send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    return peer;
  }

  int events_ = 0;  // only the server's thread counts
  int port_ = 0;
  std::unique_ptr<http::HttpServer> server_;
};

TEST_F(HttpServerTest, AnswersPlainRequestsAndRefusesWhatItCannotServe) {
  start();
  struct Case {
    std::string request;
    std::string response_start;
    std::string body;  // the whole response ends with it
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n", "\r\n\r\npage"},
      {"GET /state?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", "\r\n\r\nstate"},
      {"HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 4\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n"},
      {"GET /nope HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n", "none\n"},
      {"POST /state HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 405 Method Not Allowed\r\n", "\r\n\r\nMethod Not Allowed\n"},
      {"HEAD /events HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n", ""},
      {"hello\r\n", "HTTP/1.1 400 Bad Request\r\n", "Bad Request\n"},
      {"GET / HTTP/1.1\r\nCookie: " + std::string(9000, 'c') + "\r\n\r\n", "HTTP/1.1 431 ", "\n"},
  };
  for (const Case& c : cases) {
    HttpPeer peer(port_);
    ASSERT_TRUE(peer.send(c.request));
    ASSERT_TRUE(peer.read_to_end(10000)) << c.request.substr(0, 40);
    EXPECT_EQ(peer.received().rfind(c.response_start, 0), 0u) << c.request.substr(0, 40) << peer.received();
    EXPECT_TRUE(peer.received().ends_with(c.body)) << c.request.substr(0, 40) << peer.received();
  }
}

TEST_F(HttpServerTest, StreamsCountApartFromThePagesAndBeyondTheirLimitAreRefused) {
  http::HttpSetup setup;
  setup.max_streams = 3;
  setup.max_waiting = 2;
  start(setup);
  std::vector<std::unique_ptr<HttpPeer>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(stream());
    ASSERT_TRUE(streams.back()->read_until("\n\ndata: event ", 10000)) << i;
  }
  EXPECT_EQ(streams[0]->received().rfind("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n", 0), 0u);
  // The pages answer beside the streams, and every stream keeps getting events.
  for (int round = 0; round < 5; ++round) EXPECT_NE(http_get(port_, "/state").find("\r\n\r\nstate"), std::string::npos);
  for (const auto& s : streams) {
    const std::size_t seen = s->received().size();
    EXPECT_TRUE(s->read_until("data: event", 10000, seen));
  }
  EXPECT_EQ(server_->streams(), 3u);

  auto refused = stream();
  ASSERT_TRUE(refused->read_to_end(10000));
  EXPECT_EQ(refused->received().rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused->received();

  streams.pop_back();  // a reader that leaves makes room
  ASSERT_TRUE(wait_until([&] { return server_->streams() == 2; }));
  auto next = stream();
  EXPECT_TRUE(next->read_until("data: event", 10000)) << next->received();
}

TEST_F(HttpServerTest, SilentSlowAndManyClientsHoldNoOneUp) {
  http::HttpSetup setup;
  setup.request_timeout = std::chrono::milliseconds(300);
  setup.stall_limit = std::chrono::milliseconds(300);
  setup.max_waiting = 4;
  start(setup, 16 * 1024);  // events large enough to fill a reader's buffers soon
  // A client that never finishes its request is hung up after the time-out...
  HttpPeer silent(port_);
  HttpPeer half(port_);
  ASSERT_TRUE(half.send("GET / HTTP/1.1\r\n"));
  EXPECT_NE(http_get(port_, "/"), "");
  EXPECT_TRUE(silent.read_to_end(10000));
  EXPECT_TRUE(half.read_to_end(10000));
  EXPECT_EQ(silent.received() + half.received(), "");

  // ...more silent ones than there is room for push out the oldest...
  std::vector<std::unique_ptr<HttpPeer>> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back(std::make_unique<HttpPeer>(port_));
  EXPECT_NE(http_get(port_, "/"), "");

  // ...and a stream that stops reading is dropped, while another is served.
  auto stuck = stream(4096);
  auto reader = stream();
  ASSERT_TRUE(stuck->read_until("data: event", 10000));
  ASSERT_TRUE(reader->read_until("data: event", 10000));
  EXPECT_TRUE(wait_until([&] {
    reader->read_until("never sent", 20);  // keeps reading all along
    return server_->streams() == 1;
  }));
  EXPECT_TRUE(stuck->read_to_end(10000));  // what was on its way, then the end
  const std::size_t seen = reader->received().size();
  EXPECT_TRUE(reader->read_until("data: event", 10000, seen));
}

}  // namespace
