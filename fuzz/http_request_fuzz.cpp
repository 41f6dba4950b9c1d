// Request heads for the HTTP server (the simulator's live page, the shared
// brick's API), as any client may send them: a head is read only within its
// limit, and one that is taken has a method, a path from '/', a length within
// what came, header names in lower case and a body length it can announce.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::size_t limit : {std::size_t{64}, std::size_t{8192}}) {
    http::HttpRequest request;
    std::size_t used = 0;
    const http::HeadResult result = http::parse_request_head(bytes, limit, request, used);
    if (result == http::HeadResult::kTooLarge && size < limit) std::abort();
    if (result != http::HeadResult::kDone) continue;
    if (used == 0 || used > size || used > limit) std::abort();
    if (request.method.empty() || request.path.empty() || request.path[0] != '/') std::abort();
    if (request.path.find_first_of(" ?\r\n") != std::string::npos) std::abort();
    std::size_t header_bytes = 0;
    for (const auto& [name, value] : request.headers) {
      if (name.empty() || name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ:\r\n ") != std::string::npos) std::abort();
      header_bytes += name.size() + value.size();
    }
    if (header_bytes > used) std::abort();
    if (http::announced_body_length(request) < -1) std::abort();
  }
  return 0;
}
