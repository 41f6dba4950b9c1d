// The HTTP side's turns on the brick: each browser takes its own, known by a
// cookie the page sets (its tabs share it); a request without one (a
// script, curl) is a client of its own. So a page that sends many calls at
// once waits between them for every other page and every framing client,
// as a framing client with many telegrams does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http/http_request.h"
#include "server/brick_turns.h"

namespace server {

inline constexpr const char* kClientCookie = "tarvik_client";

// The browser a request comes from, by our cookie; "" when it has none (or
// one of a shape we never set: over 64 characters, blanks, controls).
std::string browser_of(const http::HttpRequest& request);

class BrowserTurns {
 public:
  // A client of the brick's turns, held by each call of it on its way.
  struct Turn {
    std::uint64_t client;
  };

  explicit BrowserTurns(BrickTurns& turns) : turns_(turns) {}

  // The request's turn: its browser's while any call of that browser is
  // held, else a new one. Only calls on their way are remembered, so the
  // clients a hostile sender of cookies makes are bounded by its requests.
  std::shared_ptr<const Turn> turn_of(const http::HttpRequest& request);

  // The Set-Cookie value for a page whose request had no cookie of ours
  // ("" when it had one, or no random source is there); secure: over HTTPS only.
  static std::string cookie_for(const http::HttpRequest& request, bool secure);

 private:
  BrickTurns& turns_;
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<const Turn>> held_;
};

}  // namespace server
