// Exit codes of the program's orderly ends: a caller can tell each outcome apart.
#pragma once

constexpr int ExitApplied = 0;       // the new edition was written (or the mode ran to its end)
constexpr int ExitUsage = 1;         // a parameter is missing: the usage text
constexpr int ExitNotFound = 2;      // the nodelist or the nodediff was not found
constexpr int ExitOutOfSequence = 3; // the nodediff does not belong to the nodelist
constexpr int ExitApplyFailed = 4;   // error during the application
