// The program's entry: start-up in its fixed order, the two parameters, the choice of the
// run mode, the usage text and the "not found" messages.
#pragma once

// Runs the program. Every mode ends it, and so does a start that finds no mapped drive
// holding the host's current directory (exit code 1).
[[noreturn]] void KorvelMain(int argc, char **argv);
