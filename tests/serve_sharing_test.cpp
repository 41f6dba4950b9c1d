// The sharing server's parts in one process over the built-in simulated
// brick: the brick's turns, the framing endpoint and the HTTP API on them.
// Whose call runs when, and what many event streams and a reader that takes
// nothing do to everyone else.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <tarvik/brick.h>
#include <tarvik/context.h>

#include "server/brick_turns.h"
#include "server/framing_endpoint.h"
#include "server/http_api.h"
#include "support/framed_exchange.h"
#include "support/http_peer.h"
#include "support/loopback_socket.h"

namespace {

using testing_support::HttpPeer;

// Waits for what another thread brings about, up to a hang guard.
template <class Condition>
bool wait_until(Condition condition, std::chrono::seconds guard = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SharedBrick : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tarvik::Brick::open(context_, tarvik::Sim{});
    ASSERT_TRUE(opened) << opened.error().message();
    brick_.emplace(std::move(opened).value());
    turns_ = std::make_unique<server::BrickTurns>(*brick_);
  }
  void TearDown() override {
    endpoint_.reset();
    api_.reset();
    turns_.reset();
  }

  void start(server::HttpApiSettings settings = {}) {
    std::string error;
    api_ = std::make_unique<server::HttpApi>(*turns_, settings, nullptr);
    ASSERT_TRUE(api_->start("127.0.0.1", 0, http_port_, error)) << error;
    endpoint_ = std::make_unique<server::FramingEndpoint>(*turns_, server::FramingLimits{}, nullptr);
    ASSERT_TRUE(endpoint_->start("127.0.0.1", 0, listen_port_, error)) << error;
  }

  std::unique_ptr<HttpPeer> request(const std::string& method, const std::string& path, const std::string& body = "",
                                    const std::string& headers = "") const {
    auto peer = std::make_unique<HttpPeer>(http_port_);
    EXPECT_TRUE(peer->send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    return peer;
  }

  tarvik::Context context_{tarvik::Settings{}};
  std::optional<tarvik::Brick> brick_;
  std::unique_ptr<server::BrickTurns> turns_;
  std::unique_ptr<server::HttpApi> api_;
  std::unique_ptr<server::FramingEndpoint> endpoint_;
  int http_port_ = 0, listen_port_ = 0;
};

// Each call here creates a file named for its asker, so the brick's list of
// files (kept in the order they were made) is the order the calls ran in.
TEST_F(SharedBrick, EachBrowserAndEachFramingClientTakeTheirOwnTurns) {
  start();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Held until every call below waits.
  ASSERT_TRUE(turns_->post(turns_->new_client(), [released](tarvik::Brick&) { released.wait(); }));
  ASSERT_TRUE(wait_until([&] { return turns_->waiting() == 0; }));

  struct Call {
    const char* cookie;  // the browser; "" a request of no browser
    const char* file;
  };
  const Call calls[] = {{"pageA", "A1.txt"}, {"pageA", "A2.txt"}, {"pageA", "A3.txt"}, {"pageA", "A4.txt"},
                        {"pageB", "B1.txt"}, {"pageB", "B2.txt"}, {"", "C1.txt"}};
  std::vector<std::unique_ptr<HttpPeer>> asked;
  for (const Call& call : calls) {
    const std::string cookie = *call.cookie ? std::string("Cookie: tarvik_client=") + call.cookie + "\r\n" : "";
    asked.push_back(request("POST", std::string("/api/files/") + call.file, "x", cookie));
    ASSERT_TRUE(wait_until([&] { return turns_->waiting() == asked.size(); })) << call.file;
  }
  // A framing client opens F1.txt for writing (which makes the file).
  const int framing = testing_support::connect_loopback(listen_port_);
  ASSERT_GE(framing, 0);
  testing_support::bound_reply_waits(framing, 30000);
  std::vector<std::uint8_t> open_write(26, 0);
  open_write[0] = 0x01;
  open_write[1] = 0x81;
  std::memcpy(&open_write[2], "F1.txt", 6);
  open_write[22] = 1;  // one byte
  auto opened = std::async(std::launch::async, [&] { return testing_support::framed_exchange(framing, open_write); });
  ASSERT_TRUE(wait_until([&] { return turns_->waiting() == asked.size() + 1; }));

  release.set_value();
  for (auto& peer : asked) {
    ASSERT_TRUE(peer->read_to_end(30000));
    EXPECT_EQ(peer->received().rfind("HTTP/1.1 200", 0), 0u) << peer->received();
  }
  const std::vector<std::uint8_t> reply = opened.get();
  ASSERT_GE(reply.size(), 3u);
  EXPECT_EQ(reply[2], 0) << "OPEN WRITE refused";
  ::close(framing);

  auto listing = request("GET", "/api/files");
  ASSERT_TRUE(listing->read_to_end(30000));
  std::string order;
  const std::regex made("\"([ABCF][0-9])\\.txt\"");
  const std::string& text = listing->received();
  for (std::sregex_iterator at(text.begin(), text.end(), made), end; at != end; ++at) order += (*at)[1].str() + " ";
  // Round by round, one call of each asker: a page with many calls waiting
  // lets the other page, the script and the framing client in after each.
  EXPECT_EQ(order, "A1 B1 C1 F1 A2 B2 A3 A4 ");
}

// 500 event streams and one reader that takes nothing: a framing client's
// round trips and the API's answers go on, and the stuck reader is dropped.
TEST_F(SharedBrick, FiveHundredStreamsAndAStuckReaderHoldUpNoRoundTripNorRequest) {
  constexpr int kStreams = 500;
  server::HttpApiSettings settings;
  settings.stream_stall_limit = std::chrono::milliseconds(500);
  settings.reading_interval = std::chrono::milliseconds(25);  // fills the stuck reader's buffers sooner
  start(settings);
  std::vector<std::unique_ptr<HttpPeer>> streams;
  for (int i = 0; i < kStreams; ++i) streams.push_back(request("GET", "/api/events"));
  auto stuck = std::make_unique<HttpPeer>(http_port_, 4096);
  ASSERT_TRUE(stuck->send(testing_support::request_text(http_port_, "GET", "/api/events")));
  for (int i = 0; i < kStreams; ++i) ASSERT_TRUE(streams[i]->read_until("\n\ndata: {", 30000)) << "stream " << i;
  ASSERT_TRUE(wait_until([&] { return api_->streams() == kStreams + 1; }));

  const int framing = testing_support::connect_loopback(listen_port_);
  ASSERT_GE(framing, 0);
  testing_support::bound_reply_waits(framing, 30000);
  for (int i = 0; i < 200; ++i) {
    const std::uint8_t port = static_cast<std::uint8_t>(i % 3);
    const auto reply = testing_support::framed_exchange(framing, {0x00, 0x06, port});  // GETOUTPUTSTATE
    ASSERT_GE(reply.size(), 4u) << "round trip " << i;
    EXPECT_EQ(reply[3], port);
  }
  ::close(framing);
  for (const char* path : {"/api/info", "/api/sensors", "/api/files"}) {
    auto answer = request("GET", path);
    ASSERT_TRUE(answer->read_to_end(30000)) << path;
    EXPECT_EQ(answer->received().rfind("HTTP/1.1 200", 0), 0u) << path << answer->received();
  }

  // The stuck reader's kernel buffers fill, then it is let go; the server
  // has closed it once reading it drains what was on its way and ends.
  ASSERT_TRUE(wait_until([&] { return api_->streams() <= static_cast<std::size_t>(kStreams); }, std::chrono::seconds(120)));
  EXPECT_TRUE(stuck->read_to_end(30000));
  for (HttpPeer* s : {streams.front().get(), streams.back().get()})
    EXPECT_TRUE(s->read_until("data: {", 30000, s->received().size()));
}

}  // namespace
