// korvel-check: verifies editions, shows what a nodediff changes without writing anything,
// and catches a directory's node list up on missed nodediffs.
#pragma once

#include "platform/base/short_string.h"

// The program's entry: start-up, the parameters, the mode; never returns.
[[noreturn]] void CheckMain(int argc, char **argv);

// The modes, each returning the exit code. Names are DOS paths.
int VerifyEdition(const String255 &list_name);
// A dry run; with for_report it gathers the report's node lines too.
int DryRun(const String255 &diff_name, const String255 &list_name, bool for_report);
// The dry run's report on standard output, as the automatic run would write it for the
// pair; the console shows only the errors. The exit code is the dry run's.
int ReportDryRun(const String255 &diff_name, const String255 &list_name);
int CatchUp(const String255 &dir, bool dry_run);
