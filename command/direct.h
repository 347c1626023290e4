// The interpreter's plainest work done without it: a "/C" line that names one host
// program, which the interpreter would look up and start in place of itself at once.
// Korvel starts that program directly, one process start fewer for every archiver and
// compiler run.
#pragma once

#include "platform/host/process.h"

// For a run of the interpreter with these arguments, environment and directory, started
// by this program with its drives and current directories: when its /C line is one
// command, with no pipe or redirection, that is neither an internal command nor a batch
// file and names a program that is found, puts that program and its arguments (DOS paths
// as host paths) into run, as the interpreter itself would start it, and returns true.
// Otherwise, or when a fresh start would not see this program's environment and
// directories, it changes nothing and returns false: the interpreter runs and answers.
bool StartFinalCommand(platform::HostRun &run);

// Installs the shortcut for runs of the interpreter that came with the program (the
// start shortcut of Exec); runs of any other interpreter are left to it.
void InstallInterpreterShortcut();
