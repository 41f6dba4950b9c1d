/*
 * Shares one opened brick with network clients over a framing endpoint, an HTTP API or both, until
 * a signal comes or the brick is lost. Both servers reach the brick through one BrickTurns and use
 * the same token and client limit. The order matters: arguments, certificate and token are settled
 * first, then the signals are blocked, then the brick is opened and the servers start. The way
 * back runs in reverse: servers, turns, motors, brick.
 */
#include "tools/serve_tool.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>

#include <tarvik/brick.h>
#include <tarvik/context.h>

#include "protocol/visible_text.h"
#include "server/access_token.h"
#include "server/brick_turns.h"
#include "server/framing_endpoint.h"
#include "server/http_api.h"
#include "server/https_identity.h"
#include "server/listen_address.h"
#include "tools/ending_signals.h"
#include "tools/public_brick.h"

namespace {

// endl flushes, so the address and token show at once even when the output goes to a pipe.
void say(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

int tool_serve(const ToolRun& run, const ServeArguments& arguments) {
  if (arguments.listen.empty() && arguments.http.empty())
    return tool_fail(run, kToolUsage, "", "give --listen HOST:PORT, --http HOST:PORT or both");
  server::ListenAddress listen, http;
  std::string error;
  if (!arguments.listen.empty() && !server::parse_listen_address(arguments.listen, listen, error))
    return tool_fail(run, kToolUsage, "--listen", error);
  if (!arguments.http.empty() && !server::parse_listen_address(arguments.http, http, error))
    return tool_fail(run, kToolUsage, "--http", error);

  // Stays null without the two TLS options; the dashboard then uses plain http.
  std::shared_ptr<const http::TlsContext> tls;
  if (!arguments.tls_certificate.empty() || !arguments.tls_key.empty()) {
    if (arguments.tls_certificate.empty() || arguments.tls_key.empty())
      return tool_fail(run, kToolUsage, "", "give --tls-cert FILE and --tls-key FILE together");
    if (arguments.http.empty()) return tool_fail(run, kToolUsage, "", "--tls-cert and --tls-key serve --http: give it");
    tls = server::load_https_identity(arguments.tls_certificate, arguments.tls_key, error);
    if (!tls) return tool_fail(run, kToolUsage, "", error);
  }

  // Loopback alone needs no token; any other place asks one of every client.
  std::string token;
  const bool token_from_file = !arguments.token_file.empty();
  // One open address is enough: with --listen on loopback and --http on an outside interface this
  // is true, and both servers get the token.
  const bool open_wide = (!arguments.listen.empty() && !server::is_loopback(listen.host)) ||
                         (!arguments.http.empty() && !server::is_loopback(http.host));
  if (!arguments.token_file.empty()) {
    if (!server::read_token_file(arguments.token_file, token, error)) return tool_fail(run, kToolUsage, "--token-file", error);
  } else if (open_wide) {
    // Must not go on empty, since an empty token means that none is asked for.
    token = server::new_access_token();
    if (token.empty()) return tool_fail(run, kToolFailed, "", "no random source for a token");
  }

  // Taken by sigtimedwait below; every thread started from here inherits the mask.
  const sigset_t ending = block_ending_signals();

  auto opened = open_public_brick(run.context, run.brick);
  if (!opened) return tool_fail(run, kToolFailed, run.brick, opened.error().message());
  tarvik::Brick brick = std::move(opened).value();
  const std::string resource = brick.resource_name();

  // Set by the servers' callbacks and read by the loop below; declared outside the block so that
  // it outlives them.
  std::atomic<bool> lost{false};
  auto log = [](const std::string& line) { std::cerr << "tarvik: serve: " << wire::visible_text(line) << std::endl; };
  int exit = kToolOk;
  {
    // Declared before the servers, which use it, so it is destroyed after them.
    server::BrickTurns turns(brick);
    std::unique_ptr<server::FramingEndpoint> endpoint;
    std::unique_ptr<server::HttpApi> api;
    if (!arguments.listen.empty()) {
      server::FramingLimits limits;
      limits.max_clients = arguments.max_clients;
      limits.token = token;
      endpoint = std::make_unique<server::FramingEndpoint>(turns, limits, log, [&lost] { lost = true; });
      int port = 0;
      if (!endpoint->start(listen.host, listen.port, port, error)) return tool_fail(run, kToolFailed, "", error);
      say("serving " + resource + " on " + listen.host + ":" + std::to_string(port));
    }
    if (!arguments.http.empty()) {
      server::HttpApiSettings settings;
      settings.token = token;
      settings.max_clients = arguments.max_clients;
      settings.tls = tls;
      api = std::make_unique<server::HttpApi>(turns, settings, log, [&lost] { lost = true; });
      int port = 0;
      if (!api->start(http.host, http.port, port, error)) return tool_fail(run, kToolFailed, "", error);
      // An IPv6 host needs brackets in a URL: ::1 with port 8080 becomes [::1]:8080.
      const std::string where = (http.host.find(':') == std::string::npos ? http.host : "[" + http.host + "]") + ":" +
                                std::to_string(port);
      // A token kept in a file stays there: only one made here is shown.
      say("dashboard on " + std::string(tls ? "https" : "http") + "://" + where + "/" +
          (token.empty() ? "" : "?token=" + (token_from_file ? std::string("TOKEN") : token)));
    }
    if (token_from_file) say("token in " + arguments.token_file);
    else if (!token.empty()) say("token " + token);

    // Without a signal sigtimedwait gives -1 after 200 ms, so the loop sees a lost brick within
    // about that time.
    const timespec tick{0, 200 * 1000 * 1000};
    while (!lost) {
      const int signal = sigtimedwait(&ending, nullptr, &tick);
      if (signal > 0) {
        log(signal == SIGINT ? "interrupted" : "ended by a signal");
        break;
      }
    }
    if (lost) {
      log(resource + ": the brick is lost");
      exit = kToolFailed;
    }
    // No client's call reaches the brick after this; then every motor stops.
    if (endpoint) endpoint->stop();
    // Both servers stop before turns, since their clients' calls go through it.
    if (api) api->stop();
    turns.stop();
  }
  // A lost brick cannot be told to stop its motors. Otherwise the result is ignored, as the brick
  // is closed either way.
  if (!lost) (void)brick.stop_motors();
  brick.close();
  return exit;
}
