/*
 * Puts one brick on the web: / gives the whole page with the state inside, /state the JSON alone,
 * and the event stream repeats that JSON. The answers run on the HTTP server's thread and use the
 * brick through this object, so stop, which the destructor calls, must end that thread before the
 * object goes.
 */
#include "sim/view/live_page.h"

#include "sim/arena_svg.h"
#include "sim/view/brick_view.h"
#include "http/http_server.h"
#include "sim/view/live_page_html.h"

namespace sim {

namespace {

std::string page(SimBrick& brick, std::mutex& lock, const std::string& where) {
  LivePageParts parts;
  parts.where = where;
  {
    // Released before brick_view_json, which locks the same mutex: holding it across that call
    // would deadlock. So the picture and the first state may lie a moment apart.
    std::lock_guard<std::mutex> held(lock);
    sim_advance(brick);
    if (brick.robot) parts.svg = arena_svg(*brick.robot);
    parts.brick_name = brick.name;
  }
  parts.first_state = brick_view_json(brick, lock);
  // Inside HTML the picture goes without its XML declaration.
  if (parts.svg.rfind("<?xml", 0) == 0) parts.svg.erase(0, parts.svg.find('\n') + 1);
  if (parts.svg.empty())
    parts.svg = "<svg id=\"none\"><polyline id=\"path\" points=\"\"/><g id=\"robot\"></g></svg>\n";
  return live_page_html(parts);
}

}  // namespace

LivePage::LivePage(SimBrick& brick, std::mutex& lock, std::string where)
    : brick_(brick), lock_(lock), where_(std::move(where)) {}

LivePage::~LivePage() { stop(); }

bool LivePage::start(const std::string& host, int port, int& bound_port, std::string& error) {
  http::HttpSetup setup;
  setup.answer = [this](const http::HttpRequest& request) -> http::HttpReply {
    if (request.path == "/") return {200, "text/html; charset=utf-8", page(brick_, lock_, where_)};
    if (request.path == "/state") return {200, "application/json", brick_view_json(brick_, lock_)};
    return {404, "", "no such page: try /, /state or /events\n"};
  };
  setup.event = [this] { return brick_view_json(brick_, lock_); };
  server_ = std::make_unique<http::HttpServer>(std::move(setup));
  if (server_->start(host, port, bound_port, error)) return true;
  error = "the live page " + error;
  server_.reset();
  return false;
}

void LivePage::stop() {
  if (server_) server_->stop();
  server_.reset();
}

}  // namespace sim
