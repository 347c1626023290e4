// The program a command names, by the interpreter's search, and a command tail as that
// program's host arguments.
#pragma once

#include "platform/rtl/short_string.h"

#include <string>
#include <string_view>
#include <vector>

// The program a command names: found 2 is a batch file, name its full DOS path; otherwise
// host is the host program to start (empty when there is none), found 1 when the DOS
// search found it (name its full DOS path), else found by its name among host programs.
struct ProgramFound {
	int found = 0;
	String255 name;
	std::string host;
};
ProgramFound FindCommandProgram(std::string_view command_name);

// A command tail as a host program's arguments: its words, those that are DOS paths
// as the host paths they resolve to, every other one as it is.
std::vector<std::string> HostArguments(std::string_view tail);
