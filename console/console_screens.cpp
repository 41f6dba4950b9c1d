/*
 * Each member forwards to the free function of the same name. The leading :: is what selects that
 * function: an unqualified call would find the member again and recurse without end.
 */
#include "console/console_screens.h"

#include "console/connection_menu.h"
#include "console/connection_setup.h"
#include "console/help_screen.h"
#include "console/terminal_effects.h"

void ConsoleScreens::show_help() { ::show_help(); }
void ConsoleScreens::show_connection_menu() { ::show_connection_menu(); }
void ConsoleScreens::setup_bluetooth() { ::setup_bluetooth(); }
void ConsoleScreens::setup_usb() { ::setup_usb(); }
void ConsoleScreens::print_banner() { ::print_banner(); }
void ConsoleScreens::print_status_line() { ::print_status_line(); }
void ConsoleScreens::clear_screen() { ::clear_screen(); }
void ConsoleScreens::close_program() { ::close_program(); }
