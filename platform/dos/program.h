// What DOS keeps of the running program: its own file, its command tail and its
// environment, which its prefix and environment block show and a child inherits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// The program's own file in DOS form: the path it was started by when that file's
// directory holds KORVEL.CFG (the program beside its configuration), else KORVEL.EXE in
// the start directory (or in KORVEL_HOME), so that the home is never a system directory.
const std::string &ProgramPath();
void SetProgramPath(std::string_view dos_path);

// The command tail, the parameters joined by single spaces.
const std::string &CommandTail();
void SetCommandTail(std::string_view tail);

// The program's environment: NAME=value strings, as the host gave them, with
// COMSPEC=Z:\COMMAND.COM added when the host has no COMSPEC.
const std::vector<std::string> &Environment();
void SetEnvironment(std::vector<std::string> entries);

} // namespace platform
