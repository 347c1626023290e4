// The texts of what the automatic run says went wrong (the reporter, auto/run_events.h,
// puts them on the screen and in the log), with paths as the sysop configured them and
// the host paths behind them.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>
#include <string>

// Why a file operation failed with the DOS error, after a colon: ": disk full" (or the
// quota, or the file-size limit, that the last short write met), ": no permission", or
// " (DOS error 3)".
std::string WriteFailure(uint16_t error);

// Why the last ApplyDiff of the nodediff to the nodelist failed (LastApplyFault), for
// the section's target base name.
std::string ApplyFailureReason(const String255 &diff_name, const String255 &list_name,
                               const String255 &target_base);

// How a child run ended, from SpawnProgram's result: "ended with exit code 3", "was ended
// by signal 15 (SIGTERM)", "could not be started (...)"; true in clean when it ended 0.
std::string ChildEnd(int16_t status, bool &clean);

// True when an archiver's exit code says that it could not write what it unpacked (a full
// disk, a quota): unzip's 50, arj's 5, unrar's 5, by the program the command names.
bool ArchiverSaysDiskFull(const String255 &command, int16_t status);

// True when the command's program (its first word) can be found as COMMAND.COM would
// find it: the DOS search of .COM, .EXE and .BAT files, or a host program by that name.
bool CommandProgramFound(const String255 &command);
// Where the command's program (its first word) was looked for, DOS and host paths: the
// line after a processor's "was not found".
std::string ProgramLookedFor(const String255 &command);
// The first word of a command line.
String255 CommandProgram(const String255 &command);

// The line that follows "KORVEL.CFG not found!" and "Archiver data files not found!":
// where they were looked for.
std::string ConfigLookedFor();
std::string ArchiverFilesLookedFor();

// The line that follows "Work directory ... cannot be made!": where, and what to do.
std::string WorkDirReason();
