// Host programs for the command interpreter: finding a host executable by a DOS-style
// name, and ending the way a child ended.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

// The host path of an executable regular file (links followed) in the host directory
// whose name equals name without regard to ASCII letter case: the exact spelling first,
// then the name in lower case, then any other spelling; empty when there is none.
std::string FindHostExecutable(const std::string &host_dir, std::string_view name);

// Ends the program by the signal a child ended by: its default disposition, unblocked.
[[noreturn]] void EndBySignal(int signal_number);

} // namespace platform
