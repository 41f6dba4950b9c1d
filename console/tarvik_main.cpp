// tarvik: the console program. It reads no configuration file; see
// console/command_line.h for its arguments.
#include "console/command_line.h"

int main(int argc, char** argv) { return run_tarvik(argc, argv); }
