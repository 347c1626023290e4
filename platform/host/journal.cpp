/*
 * Compares the two numbers in JOURNAL_STREAM with what fstat reports for descriptor 2; a missing
 * or malformed value answers false.
 */
#include "platform/host/journal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace platform
{

bool StandardErrorIsJournal()
{
	const char *value = std::getenv("JOURNAL_STREAM");
	if (value == nullptr) {
		return false;
	}
	uintmax_t device = 0;
	uintmax_t inode = 0;
	char rest = 0;
	// The trailing %c catches leftovers: "8:12345" converts 2 items, "8:12345x" converts 3 and is
	// refused.
	if (std::sscanf(value, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &rest) != 2) {
		return false;
	}
	struct stat st {
	};
	return ::fstat(2, &st) == 0 && static_cast<uintmax_t>(st.st_dev) == device &&
	       static_cast<uintmax_t>(st.st_ino) == inode;
}

} // namespace platform
