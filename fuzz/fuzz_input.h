// A fuzz input read byte by byte by a harness that builds its case from it;
// past the end every byte reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzInput {
  const uint8_t* at;
  std::size_t left;
  uint8_t next() {
    if (left == 0) return 0;
    --left;
    return *at++;
  }
  // A length byte (below limit) and that many bytes.
  std::string text(unsigned limit = 24) {
    std::string out;
    for (unsigned n = next() % limit; n > 0 && left > 0; --n) out += static_cast<char>(next());
    return out;
  }
};
