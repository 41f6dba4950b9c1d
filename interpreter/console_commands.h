// The commands that act on the console and the connection rather than the
// robot: clear the screen, close the connection, leave, reconnect.
#pragma once

void clear_console();      // "Cls();"
void close_connection();   // "ConnClose();"
void exit_console();       // "Exit();": does not return
void reconnect();          // "ReConn();"

// The connection menu and the set-up its answer picks, as the start-up and
// "ReConn();" both run it. Shows the menu, reads the answer into
// console_state.conn_type (0 for one that is not a whole number), runs the
// chosen set-up (which returns in every case) or says the choice is invalid.
// What follows is the caller's.
enum class MenuChoice { kBluetooth, kUsb, kExit, kInvalid };
MenuChoice run_connection_menu();
