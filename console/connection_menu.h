// Start-up, the connection menu and the program's closing.
#pragma once

namespace brickdrv {
class DriverContext;
}

// The entry of the console program: colours, menu, the chosen set-up.
// Returns the exit code, always 0.
int start_console(brickdrv::DriverContext& context);

// The welcome line, the rule and the three choices.
void show_connection_menu();

// An empty line, then "Tarvik is closing......Unload everything.".
void print_farewell();

// The farewell, two seconds' wait, exit code 0.
[[noreturn]] void close_program();
