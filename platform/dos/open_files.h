// The open-file table as the files of the handle services share it: its entries, the
// lookup by handle and the installing of a new file. handles.cpp keeps the tables.
#pragma once

#include "platform/dos/internal.h"

#include <cstdint>

namespace dos::internal
{

// An entry of the layer's open-file table. Handles of the handle tables in prefixes hold
// its number; duplicates and inherited handles share the entry, which closes when the
// last handle to it goes.
struct Handle {
	enum class Kind : uint8_t { Free, Host, Console };
	Kind kind = Kind::Free;
	int fd = -1;
	bool owned = false;   // the descriptor is ours to close (not the host's 0 to 2)
	bool regular = false; // a regular file: reads fill the whole request
	uint8_t access = open_mode::ReadWrite;
	uint8_t drive = 0;    // for the critical-error handler
	uint16_t handles = 0; // handle-table entries that name this entry
};

constexpr uint8_t NoDrive = 0xFF; // the drive of a device's entry

// The open-file entry behind a handle of the current process, or none.
Handle *Lookup(uint16_t handle);
// The open handle, unless it is closed (error 6) or open only with the access that the
// operation cannot use (error 5).
Handle *UsableFor(uint16_t handle, uint8_t refused_access, Error &error);
// A free handle, when there is also a free open-file entry for it; -1 for error 4.
int SlotForNewFile();
// Fills a new open-file entry and puts it behind the handle slot.
void Install(int slot, const Handle &file);
// Installs an open host descriptor behind the handle slot, with whether it is a regular
// file.
Outcome Installed(int slot, int fd, uint8_t access, uint8_t drive, bool regular);

// Why the last write stored less than it was given (LastWriteLimit): Write and CopyData
// clear and set it, Close sets it.
extern WriteLimit last_write_limit;

} // namespace dos::internal
