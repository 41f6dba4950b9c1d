// A brief run: TARVIK_BENCH_BRIEF set makes every benchmark run its least
// (one iteration where a count is fixed), so the test suite can run each
// one to see that it still works; its figures then mean nothing.
#pragma once

#include <cstdlib>

namespace bench_support {

inline bool brief_run() {
  const char* brief = std::getenv("TARVIK_BENCH_BRIEF");
  return brief && *brief && *brief != '0';
}

// n in a full run, 1 in a brief one.
inline int iterations(int n) { return brief_run() ? 1 : n; }

}  // namespace bench_support
