// korvel-check: verifies editions, shows what a nodediff changes without writing anything,
// and catches a directory's node list up on missed nodediffs.
#pragma once

#include "platform/base/short_string.h"

// The program's entry: start-up, the parameters, the mode; never returns.
[[noreturn]] void CheckMain(int argc, char **argv);

// The modes, each returning the exit code. Names are DOS paths.
int VerifyEdition(const String255 &list_name);
int DryRun(const String255 &diff_name, const String255 &list_name);
int CatchUp(const String255 &dir, bool dry_run);
