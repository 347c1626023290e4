// The host's monotonic clock, for the waits of the layer (a child's timeout, the lock).
#pragma once

#include <cstdint>
#include <ctime>

namespace platform
{

inline int64_t MonotonicMs()
{
	timespec ts{};
	::clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace platform
