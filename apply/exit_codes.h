// Exit codes of the program's orderly ends: the sysexits values Unix tools use, none of
// them a DOS error number that a run-time error report ends with, nor 128 + a signal.
#pragma once

constexpr int ExitApplied = 0;        // the new edition was written (or the mode ran to its end)
constexpr int ExitUsage = 64;         // a parameter is missing or cannot be used
constexpr int ExitApplyFailed = 65;   // error during the application; an unusable new name
constexpr int ExitNotFound = 66;      // the nodelist or the nodediff was not found
constexpr int ExitUnavailable = 69;   // a mode or service that is not there
constexpr int ExitCannotWrite = 73;   // the new edition could not be written
constexpr int ExitOutOfSequence = 75; // the nodediff is not for this edition (try later)
constexpr int ExitNoDrive = 78;       // the start directory is on no mapped drive
