// The running program's own file, command tail and environment.
#include "platform/dos/program.h"

namespace platform
{

namespace
{

// Keeps one process-wide copy of each value, empty until its setter runs; getters return
// references, so a later set shows through them.
std::string program_path;
std::string command_tail;
std::vector<std::string> environment;

} // namespace

const std::string &ProgramPath()
{
	return program_path;
}
void SetProgramPath(std::string_view dos_path)
{
	program_path = dos_path;
}

const std::string &CommandTail()
{
	return command_tail;
}
void SetCommandTail(std::string_view tail)
{
	command_tail = tail;
}

const std::vector<std::string> &Environment()
{
	return environment;
}
void SetEnvironment(std::vector<std::string> entries)
{
	// Replaces the whole list, so pointers to earlier entries must not be kept.
	environment = std::move(entries);
}

} // namespace platform
