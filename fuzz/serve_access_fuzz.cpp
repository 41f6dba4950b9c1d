// What a client of a shared brick sends first, as anyone on the network
// may: the framing endpoint's token line, and an HTTP request judged for
// its token and origin, and for the browser it names. Only the right token
// gets in, a line is never taken past what came, and a browser is named
// only by a short printable cookie the request carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/http_request.h"
#include "server/access_line.h"
#include "server/browser_turns.h"
#include "server/request_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string token = "0123456789abcdef0123456789abcdef";
  std::size_t used = 0;
  const server::AccessLine line = server::read_access_line(bytes, token, used);
  if (line == server::AccessLine::kGood) {
    if (used > size || used > server::kMaxAccessLine) std::abort();
    if (bytes.substr(0, used).find(token) == std::string_view::npos) std::abort();
  }
  if (line == server::AccessLine::kNeedMore && size >= server::kMaxAccessLine) std::abort();

  http::HttpRequest request;
  std::size_t head = 0;
  if (http::parse_request_head(bytes, 8192, request, head) == http::HeadResult::kDone) {
    const server::AccessVerdict verdict = server::check_access(request, token, size % 2 == 1);
    if (verdict.status == 200 && bytes.find(token) == std::string_view::npos) std::abort();
    if (!verdict.set_cookie.empty() && verdict.status != 200) std::abort();
    (void)server::query_value(request.query, "token");
    const std::string browser = server::browser_of(request);
    if (browser.size() > 64 || bytes.find(browser) == std::string_view::npos) std::abort();
    for (const char c : browser)
      if (c <= ' ' || c > '~' || c == ';') std::abort();
  }
  return 0;
}
