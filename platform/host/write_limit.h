// The limits that cut a host write short, told apart by the host's error number.
#pragma once

#include <cstdint>

namespace platform
{

// Why the host stored fewer bytes than asked (or failed a close after a write): a full
// disk, the user's quota, or the process's file-size limit.
enum class WriteLimit : uint8_t { None, DiskFull, Quota, SizeLimit };

// The limit a host errno of a write or close names; None for any other failure.
WriteLimit LimitOf(int err);

} // namespace platform
