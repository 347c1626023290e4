// Host programs for the command interpreter: finding a host executable by a DOS-style
// name, and ending the way a child ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

// Which spellings of a name a search takes: the name as given and in lower case only (a
// few file tests), or any spelling without regard to ASCII letter case (the directory read
// through).
enum class Spellings : uint8_t { GivenOrLower, Any };

// The host path of an executable regular file (links followed) in the host directory
// whose name is a spelling of name: the exact spelling first, then the name in lower case,
// then (Spellings::Any) any other spelling; empty when there is none.
std::string FindHostExecutable(const std::string &host_dir, std::string_view name,
                               Spellings spellings = Spellings::Any);

// Ends the program by the signal a child ended by: its default disposition, unblocked.
[[noreturn]] void EndBySignal(int signal_number);

} // namespace platform
