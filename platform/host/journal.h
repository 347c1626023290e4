// Whether standard error is the systemd journal: JOURNAL_STREAM holds the device and inode
// numbers of the stream the service manager connected ("8:12345"), which must be those of
// descriptor 2 itself, not of a stream a child merely inherited the variable with.
#pragma once

namespace platform
{

bool StandardErrorIsJournal();

} // namespace platform
