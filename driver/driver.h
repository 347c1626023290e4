// The program's entry: start-up in its fixed order, the two parameters, the choice of the
// run mode, the usage text and the "not found" messages.
#pragma once

#include "platform/short_string.h"

// The nodediff and the nodelist of the run, upper-cased from the two parameters.
extern String255 DiffName;
extern String255 ListName;

// Exit codes of the program's orderly ends.
constexpr int ExitApplied = 0;     // the new edition was written (or the mode ran to its end)
constexpr int ExitUsage = 1;       // a parameter is missing: the usage text
constexpr int ExitNotFound = 2;    // the nodelist or the nodediff was not found
constexpr int ExitOutOfSequence = 3;
constexpr int ExitApplyFailed = 4; // error during the application

int KorvelMain(int argc, char** argv);
