/*
 * Lets the calls a browser has under way at the same time share one client number in the brick's
 * turns, told apart by a cookie made here.
 */
#include "server/browser_turns.h"

#include "server/access_token.h"
#include "server/request_access.h"

namespace server {

namespace {

constexpr std::size_t kLongestCookie = 64;

}  // namespace

std::string browser_of(const http::HttpRequest& request) {
  const std::string value = cookie_value(request, kClientCookie);
  if (value.size() > kLongestCookie) return "";
  for (const char c : value)
    if (c <= ' ' || c > '~' || c == ';') return "";
  return value;
}

std::shared_ptr<const BrowserTurns::Turn> BrowserTurns::turn_of(const http::HttpRequest& request) {
  const std::string browser = browser_of(request);
  if (browser.empty()) return std::make_shared<const Turn>(Turn{turns_.new_client()});
  std::lock_guard lock(mutex_);
  // An unknown browser gets an empty entry from operator[]. Being expired, it is swept out with
  // the finished ones below and then set anew, all under one lock so two tabs cannot each make a
  // turn.
  if (auto held = held_[browser].lock()) return held;
  std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
  auto turn = std::make_shared<const Turn>(Turn{turns_.new_client()});
  held_[browser] = turn;
  return turn;
}

std::string BrowserTurns::cookie_for(const http::HttpRequest& request, bool secure) {
  if (!browser_of(request).empty()) return "";
  const std::string id = new_access_token();
  if (id.empty()) return "";
  return std::string(kClientCookie) + "=" + id + "; HttpOnly; SameSite=Strict; Path=/" + (secure ? "; Secure" : "");
}

}  // namespace server
