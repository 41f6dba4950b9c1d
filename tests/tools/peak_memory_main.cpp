// peak-memory PROGRAM [ARGS...]: runs the program with this process's
// standard streams and environment, then writes "peak_rss_kb=N" to standard
// error and ends with the program's exit code (128 + signal if it died).
//
// A program forked straight from a big test process inherits that process's
// resident pages until it calls exec, and the kernel counts them in its peak;
// started from this small launcher, the peak is the program's own.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak-memory PROGRAM [ARGS...]\n");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) return 127;
  if (child == 0) {
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) < 0) return 127;
  std::fprintf(stderr, "peak_rss_kb=%ld\n", usage.ru_maxrss);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
