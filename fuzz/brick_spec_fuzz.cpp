// Where a brick is, as a program's user writes it (`--brick`, a server's
// command line, Python's parse): every text is read as a brick's place or
// refused as a bad argument, and a place that is read writes back as text
// that reads as the same place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tarvik/brick_spec.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarvik::Result<tarvik::BrickSpec> parsed = tarvik::parse_spec(text);
  if (!parsed) {
    if (parsed.code() != tarvik::Errc::bad_argument) std::abort();
    return 0;
  }
  const std::string written = tarvik::to_string(parsed.value());
  const tarvik::Result<tarvik::BrickSpec> again = tarvik::parse_spec(written);
  if (!again || tarvik::to_string(again.value()) != written) std::abort();
  return 0;
}
