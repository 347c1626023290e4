// Starting a host program as a child: the one place where the layer creates processes.
// The child gets exactly what the request names (its program file, arguments, environment,
// directory and the three standard descriptors) and nothing else of the program: no other
// descriptor, the default disposition of every signal and an empty signal mask; it dies
// with the program. While it runs, the program ignores the interrupt signal, which the
// child receives, and holds SIGTERM and SIGHUP back until the child has ended, unless the
// child is supervised (supervise.h). Its standard output and error may pass through the
// program on their way (child_output.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform
{

struct HostRun {
	std::string program;                  // host path of the file to start
	std::vector<std::string> arguments;   // after argv[0], which is the program's path
	std::vector<std::string> environment; // NAME=value strings
	std::string directory;                // host directory the child starts in
	std::array<int, 3> std_fds{0, 1, 2};  // host descriptors for the child's 0, 1 and 2
	std::function<void()> while_running;  // called once the child has started, if set
};

// How a child ended. Exited: code is its exit code. Interrupted: ended by the interrupt
// signal, code is the signal number. Signalled: ended by another signal, code is its
// number. NotStarted: code is the DOS error of the start (2 not found, 3 path not found,
// 5 access denied, 8 not enough memory, 11 bad format for a file that is no host
// executable).
enum class HostEnd : uint8_t { Exited, Interrupted, Signalled, NotStarted };

struct HostOutcome {
	HostEnd how = HostEnd::NotStarted;
	int code = 0;
};

// The end a wait status tells (never NotStarted).
HostOutcome OutcomeOfStatus(int status);

// Starts the child and waits for it (under the supervision of supervise.h, when it is in
// force).
HostOutcome RunHostProgram(const HostRun &run);

// Replaces the program with the child, which keeps its process (and so its parent, its
// session and the death signal its start set): for an interpreter whose last command it
// is. Returns only when the exec failed, with the DOS error of the start; the signal
// dispositions are then the defaults and the standard descriptors may be the child's.
int ReplaceWithHostProgram(const HostRun &run);

// The DOS error a failed start gives, from the host's errno.
int StartErrorOf(int host_errno);

} // namespace platform
