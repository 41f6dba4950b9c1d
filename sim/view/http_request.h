// The head of an HTTP request as a small server reads it: the request line
// only (method, path, query); the header lines are skipped, since nothing
// served here depends on them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

struct HttpRequest {
  std::string method;   // as sent, e.g. "GET"
  std::string path;     // from the first '/', without the query
  std::string query;    // after '?', empty when there is none
  bool http10 = false;  // HTTP/1.0 rather than 1.1
};

enum class HeadResult {
  kNeedMore,  // no blank line yet, and still room for one
  kDone,      // request read; bytes_used says how far its head went
  kBad,       // not an HTTP/1.x request line: answer 400
  kTooLarge,  // no end of the head within max_bytes: answer 431
};

// Looks for a whole request head at the start of received (up to the blank
// line, "\r\n\r\n" or a bare "\n\n") within max_bytes and reads its request
// line into request.
HeadResult parse_request_head(std::string_view received, std::size_t max_bytes, HttpRequest& request,
                              std::size_t& bytes_used);

}  // namespace sim
