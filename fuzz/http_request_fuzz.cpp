// Request heads for the live page's server, as any client may send them: a
// head is read only within its limit, and one that is taken has a method, a
// path from '/' and a length within what came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/view/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::size_t limit : {std::size_t{64}, std::size_t{8192}}) {
    sim::HttpRequest request;
    std::size_t used = 0;
    const sim::HeadResult result = sim::parse_request_head(bytes, limit, request, used);
    if (result == sim::HeadResult::kTooLarge && size < limit) std::abort();
    if (result != sim::HeadResult::kDone) continue;
    if (used == 0 || used > size || used > limit) std::abort();
    if (request.method.empty() || request.path.empty() || request.path[0] != '/') std::abort();
    if (request.path.find_first_of(" ?\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
