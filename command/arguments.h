// A command tail as a host program's arguments, as the interpreter passes them to every
// program it starts and Korvel to the one it starts in the interpreter's place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A command tail as a host program's arguments: its words, those that are DOS paths
// as the host paths they resolve to, every other one as it is.
std::vector<std::string> HostArguments(std::string_view tail);
