// The commands that act on the console and the connection rather than the
// robot: clear the screen, close the connection, leave, reconnect.
#pragma once

void clear_console();      // "Cls();"
void close_connection();   // "ConnClose();"
void exit_console();       // "Exit();": does not return
void reconnect();          // "ReConn();"
