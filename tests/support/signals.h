// What a child's signal dispositions can be at best. The two signals the C library keeps
// for itself (32 and 33) cannot be set through it: a test started with them ignored, as
// GNU make starts its commands (a Debian package build runs the tests so), passes them on
// ignored to every child, whatever the program does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace testsupport
{

// The SigIgn mask of /proc/<pid>/status (16 hexadecimal digits) of a child given every
// default it can be given: none ignored but those two, where this process has them ignored.
inline std::string IgnoredMaskOfAChild()
{
	std::ifstream status("/proc/self/status");
	uint64_t own = 0;
	for (std::string line; std::getline(status, line);) {
		if (line.rfind("SigIgn:", 0) == 0) {
			own = std::stoull(line.substr(7), nullptr, 16);
		}
	}
	const uint64_t reserved = (uint64_t{1} << 31) | (uint64_t{1} << 32);
	char mask[17];
	std::snprintf(mask, sizeof mask, "%016llx",
	              static_cast<unsigned long long>(own & reserved));
	return mask;
}

} // namespace testsupport
