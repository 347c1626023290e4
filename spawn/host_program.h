// Host programs by a DOS-style command name, as the command interpreter finds them when
// the DOS search finds nothing, and the program a command names by both searches: shared
// by the interpreter, which starts them, by Korvel, which starts the one program of its
// interpreter's line in its place, and by the automatic run, which names a program that
// cannot be found.
#pragma once

#include "platform/base/short_string.h"

#include <string>
#include <string_view>
#include <vector>

// The entries of a host PATH value that are absolute directories, in order.
std::vector<std::string> HostPathEntries(std::string_view path_value);

// A host executable for a command name: its name matched without regard to case, also
// without a .EXE or .COM the command gave (UNZIP.EXE for a host unzip); in the named
// directory, or along the host PATH for a bare name. A spelling as given or in lower case
// anywhere along the PATH comes before any other spelling. Empty when there is none.
std::string FindHostProgram(std::string_view name);

// The program a command names: found 2 is a batch file, name its full DOS path; otherwise
// host is the host program to start (empty when there is none), found 1 when the DOS
// search found it (name its full DOS path), else found by its name among host programs.
struct ProgramFound {
	int found = 0;
	String255 name;
	std::string host;
};
ProgramFound FindCommandProgram(std::string_view command_name);
