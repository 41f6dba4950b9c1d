#include "server/request_access.h"

#include "server/access_line.h"

namespace server {

namespace {

// The value of name among "name=value" pairs separated by `between` (blanks
// after a separator skipped); "" when it is not there.
std::string pair_value(const std::string& text, char between, const std::string& name) {
  std::size_t at = 0;
  while (at <= text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t end = text.find(between, at);
    const std::string pair = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

bool same_origin(const http::HttpRequest& request) {
  const std::string origin = request.header("origin");
  if (origin.empty()) return true;  // not sent by a page of another site
  const std::string host = request.header("host");
  return !host.empty() && (origin == "http://" + host || origin == "https://" + host);
}

}  // namespace

std::string query_value(const std::string& query, const std::string& name) { return pair_value(query, '&', name); }

std::string cookie_value(const http::HttpRequest& request, const std::string& name) {
  return pair_value(request.header("cookie"), ';', name);
}

AccessVerdict check_access(const http::HttpRequest& request, const std::string& token, bool secure) {
  AccessVerdict verdict;
  if (!same_origin(request)) {
    verdict.status = 403;
    return verdict;
  }
  if (token.empty()) return verdict;
  const std::string bearer = request.header("authorization");
  if (bearer.rfind("Bearer ", 0) == 0 && same_token(bearer.substr(7), token)) return verdict;
  if (same_token(cookie_value(request, kTokenCookie), token)) return verdict;
  // The page's address carries it once; the page keeps it in a cookie that
  // its scripts cannot read and no other site's request sends.
  if (request.method == "GET" && request.path == "/" && same_token(query_value(request.query, "token"), token)) {
    verdict.set_cookie = std::string(kTokenCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/" + (secure ? "; Secure" : "");
    return verdict;
  }
  verdict.status = 401;
  return verdict;
}

}  // namespace server
