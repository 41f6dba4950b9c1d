// The commands that act on the console and the connection rather than the
// robot: clear the screen, close the connection, leave, reconnect.
#pragma once

#include "interpreter/console_routines.h"

void clear_console(ConsoleRoutines& console);  // "Cls();"
void close_connection();                       // "ConnClose();"
void exit_console(ConsoleRoutines& console);   // "Exit();": does not return
void reconnect(ConsoleRoutines& console);      // "ReConn();"

// The connection menu and the set-up its answer picks, as the start-up and
// "ReConn();" both run it. Shows the menu, reads the answer into
// console_state.conn_type (0 for one that is not a whole number), runs the
// chosen set-up (which returns in every case) or says the choice is invalid.
// What follows is the caller's.
enum class MenuChoice { kBluetooth, kUsb, kExit, kInvalid };
MenuChoice run_connection_menu(ConsoleRoutines& console);
