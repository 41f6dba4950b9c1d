// The head of an HTTP request as a small server reads it: the request line
// (method, path, query) and the header lines, by their lower-case names.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace http {

struct HttpRequest {
  std::string method;   // as sent, e.g. "GET"
  std::string path;     // from the first '/', without the query
  std::string query;    // after '?', empty when there is none
  bool http10 = false;  // HTTP/1.0 rather than 1.1
  // Each header by its lower-case name, the value without its outer blanks;
  // a name sent twice keeps the values joined by ", ".
  std::map<std::string, std::string> headers;
  std::string body;  // as long as Content-Length said (read by the server)

  // The header's value, "" when it was not sent.
  std::string header(const std::string& lower_name) const;
};

enum class HeadResult {
  kNeedMore,  // no blank line yet, and still room for one
  kDone,      // request read; bytes_used says how far its head went
  kBad,       // not an HTTP/1.x request line: answer 400
  kTooLarge,  // no end of the head within max_bytes: answer 431
};

// Looks for a whole request head at the start of received (up to the blank
// line, "\r\n\r\n" or a bare "\n\n") within max_bytes and reads its request
// line and headers into request. A header line without a colon is kBad.
HeadResult parse_request_head(std::string_view received, std::size_t max_bytes, HttpRequest& request,
                              std::size_t& bytes_used);

// The body length a head announces: 0 without Content-Length, -1 when the
// value is no number or the body comes chunked (not served here).
long long announced_body_length(const HttpRequest& request);

}  // namespace http
