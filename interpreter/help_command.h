// "Help();": the help screen, and nothing else (no prompt either).
#pragma once

void help_command();
