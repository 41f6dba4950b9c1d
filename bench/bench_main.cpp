// The benchmarks' main: google benchmark's own, except that a benchmark that
// reports an error (SkipWithError) makes the program fail, so a benchmark
// that broke fails the test that runs it.
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

class ErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) ++errors;
    ConsoleReporter::ReportRuns(runs);
  }
  int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  ErrorCountingReporter reporter;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.errors > 0) std::fprintf(stderr, "%d benchmark(s) failed\n", reporter.errors);
  return reporter.errors > 0 || ran == 0 ? 1 : 0;
}
