// The host's permission bits of files, so that a file written from another is no more
// readable than the one it was made from.
#pragma once

#include <cstdint>
#include <string>

namespace platform
{

// The permission bits (07777) of the host file, links followed; false when it has none.
bool HostPermissions(const std::string &host_path, uint32_t &mode);

// Clears every permission bit of the host file that mask lacks; a link is left alone.
// 0, or the errno of the failure.
int RestrictHostPermissions(const std::string &host_path, uint32_t mask);

} // namespace platform
