/*
 * Parses the head of an HTTP request from the bytes received so far. parse_request_head skips
 * leading blank lines, looks for the blank line that ends the head, then passes the first line and
 * the header lines to their own parsers. It keeps no state between calls, so a caller adds bytes
 * to its buffer and parses again from the start until the result is something other than
 * kNeedMore.
 */
#include "http/http_request.h"

#include <algorithm>

namespace http {

namespace {

// Token characters of a method (RFC 9110), and what may stand in a target:
// visible ASCII without blanks.
bool is_token(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
bool is_visible(char c) { return c > ' ' && c < 0x7f; }

// The end of the head: the index just past its blank line, or npos.
std::size_t head_end(std::string_view text) {
  // Each line feed is checked for a blank line right behind it. In "GET / HTTP/1.1\r\n\r\n" the
  // first '\n' is at index 15 and "\r\n" follows, so the head ends at 18.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') return i + 3;
  }
  return std::string_view::npos;
}

bool parse_request_line(std::string_view line, HttpRequest& request) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  // Exactly two spaces are accepted; a missing first one carries npos into second and fails here
  // as well.
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
  const std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), is_token)) return false;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  if (target.empty() || !std::all_of(target.begin(), target.end(), is_visible)) return false;
  // The absolute form a proxy would send: its path counts.
  if (target.rfind("http://", 0) == 0) {
    const std::size_t slash = target.find('/', 7);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.front() != '/') return false;
  const std::size_t mark = target.find('?');
  // These are copies made after the last check: a refused line leaves request as it was, and the
  // caller may erase its buffer afterwards.
  request.method = method;
  request.path = target.substr(0, mark);
  request.query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  request.http10 = version == "HTTP/1.0";
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The lines after the request line, up to the blank one.
bool parse_headers(std::string_view lines, HttpRequest& request) {
  // Old entries would otherwise be joined with the new values below.
  request.headers.clear();
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    // A blank is no token character, so "Host : x" is refused, and so is a continuation line that
    // starts with a blank.
    if (colon == std::string_view::npos || name.empty() || !std::all_of(name.begin(), name.end(), is_token)) return false;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    std::string& value = request.headers[lower];
    if (!value.empty()) value += ", ";
    value += trimmed(line.substr(colon + 1));
  }
  return true;
}

}  // namespace

std::string HttpRequest::header(const std::string& lower_name) const {
  const auto found = headers.find(lower_name);
  return found == headers.end() ? std::string() : found->second;
}

long long announced_body_length(const HttpRequest& request) {
  if (!request.header("transfer-encoding").empty()) return -1;
  const std::string length = request.header("content-length");
  if (length.empty()) return 0;
  // Fifteen digits fit a long long, so stoll cannot overflow. A length sent twice arrives as "5,
  // 5" and fails on the comma.
  if (length.size() > 15 || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoll(length);
}

HeadResult parse_request_head(std::string_view received, std::size_t max_bytes, HttpRequest& request,
                              std::size_t& bytes_used) {
  // Blank lines before a request line are allowed (RFC 9112 2.2).
  std::size_t start = 0;
  while (start < received.size() && (received[start] == '\r' || received[start] == '\n')) ++start;
  // Skipped blank lines count towards max_bytes too, and a head that ends beyond it is kTooLarge
  // even if all of it has arrived.
  const std::string_view window = received.substr(0, std::min(received.size(), max_bytes));
  const std::size_t found = start < window.size() ? head_end(window.substr(start)) : std::string_view::npos;
  if (found == std::string_view::npos) {
    if (received.size() >= max_bytes) return HeadResult::kTooLarge;
    // A request line that can never become one is refused at once.
    const std::size_t line_end = received.find('\n', start);
    // This may already fill in the request line's fields while the result is still kNeedMore.
    if (line_end != std::string_view::npos && !parse_request_line(received.substr(start, line_end - start), request))
      return HeadResult::kBad;
    return HeadResult::kNeedMore;
  }
  const std::size_t end = start + found;
  const std::string_view head = received.substr(start, found);
  // The head ends with a blank line, so a line feed is sure to be found.
  const std::size_t first_end = head.find('\n');
  if (!parse_request_line(head.substr(0, first_end), request)) return HeadResult::kBad;
  if (!parse_headers(head.substr(first_end + 1), request)) return HeadResult::kBad;
  // Counts the blank lines skipped in front, so the caller can erase this many bytes and be left
  // with the body's first ones.
  bytes_used = end;
  return HeadResult::kDone;
}

}  // namespace http
