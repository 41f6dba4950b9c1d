// While a run drives motors or polls a sensor, Ctrl-Z asks it to stop first,
// as Ctrl-C does (its end telegrams go out), and the console is suspended
// only then: a robot must not drive on while its console is stopped.
#pragma once

// Marks a run for its lifetime.
class RunInProgress {
 public:
  RunInProgress();
  ~RunInProgress();
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;
};

// Async-signal-safe: whether Ctrl-Z now should stop a run rather than the program.
bool run_in_progress();

// Suspends the program as Ctrl-Z at a prompt does (returns after fg), also
// while a run is marked.
void suspend_now();
