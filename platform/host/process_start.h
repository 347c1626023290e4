// The host's side of a program start: the standard descriptors, the program's own file,
// the environment and the signals every program of the project handles alike.
#pragma once

#include <string>
#include <vector>

namespace platform
{

// A standard descriptor the program was started without (a launcher that closes them)
// becomes the null device before anything is opened, so that no file the program opens
// takes its number: the console would write into it, and a child would get it as its
// own standard handle.
void OpenClosedStandardDescriptors();

// The host directory of the program's executable; empty when the host cannot tell.
std::string ExecutableDirectory();

// The host's environment, NAME=value strings in its order.
std::vector<std::string> HostEnvironmentEntries();

// True when the program may execute the host file (its execute permission).
bool HostMayExecute(const std::string &path);

// A capped file size gives short writes (SIGXFSZ ignored), children are waited for
// (SIGCHLD at its default), a broken pipe fails the write instead of ending the program,
// the termination signals remove the unfinished file (InstallTerminationHandlers); and,
// when on_interrupt is given, the interrupt signal calls it instead of ending the program.
void InstallStartSignals(void (*on_interrupt)());

} // namespace platform
