// The tarvik program's command line: its options, and the place for its
// subcommands to join. With no arguments it starts the console.
#pragma once

// Parses argv and runs what it asks for; returns the exit code: 0 after
// --help or --version, 2 (usage on standard error) for a bad command line.
int run_tarvik(int argc, char** argv);
