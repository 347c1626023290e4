// The program's entry: start-up in its fixed order, the two parameters, the choice of the
// run mode, the usage text and the "not found" messages.
#pragma once

// Runs the program; every mode ends it, so this returns only when the DOS personality
// cannot start (exit code 1).
int KorvelMain(int argc, char **argv);

// The usage text, written in the current colour.
void WriteUsage();
