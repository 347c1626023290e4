// Settings of the emulated DOS machine that child execution runs on: the DOS version, the
// expanded-memory manager and the extended-memory driver (presence, version, size), the
// network-drive answers, the program's image, the child's behaviour and single failing
// calls. Defaults suit everyday runs (DOS 6.22, both managers present with room for the
// program); tests set every answer. For a whole run the environment sets the machine:
// KORVEL_EMS and KORVEL_XMS (off, or a size in kilobytes) and KORVEL_DOS (2.11, 6.22, ...).
#pragma once

#include <cstdint>
#include <functional>

namespace machine
{

struct DosSettings {
	uint8_t major = 6;
	uint8_t minor = 22;
	uint32_t network_drives = 0; // bit n set: drive n (0 = A:) is a network drive
	// Size of the program's own block (its prefix and image), in paragraphs.
	uint16_t image_size_paras = 0x2000;
	// Where the code that is copied into the resident area lies, in paragraphs from the
	// program's prefix. The resident area is the first 88 paragraphs; by default the code
	// lies above it, and a test can put it below.
	uint16_t resident_code_paras = 0x0100;
	// The least memory, in paragraphs, that a child needs to be loaded (error 8 below it).
	uint16_t child_minimum_paras = 0x1000;
	// When not 0, a child stays resident: after it ends, its own block, cut to this many
	// paragraphs, stays allocated where it was loaded (termination type 3).
	uint16_t stay_resident_paras = 0;
};

struct EmsSettings {
	bool present = true;        // the device name EMMXXXX0 is found through vector 67h
	uint8_t status = 0x00;      // the answer of function 40h (0: working)
	uint8_t version_bcd = 0x40; // the answer of function 46h (4.0)
	uint16_t total_pages = 256; // 16 KB pages (4 MB)
	uint16_t frame_segment = 0xE000;
};

struct XmsSettings {
	bool present = true;           // 2Fh 4300h answers 80h
	uint16_t version_bcd = 0x0300; // the answer of driver function 00h (3.00)
	uint32_t total_kb = 8192;
};

struct MachineSettings {
	DosSettings dos;
	EmsSettings ems;
	XmsSettings xms;
};

// The settings in force. The image size and the expanded-memory manager's presence (its
// device name and vector 67h are part of the layout) take effect at the next
// dos::LayOutMemory(); the others at once.
MachineSettings &Settings();

// Applies KORVEL_EMS, KORVEL_XMS ("off" or kilobytes) and KORVEL_DOS ("major.minor") from
// the environment; an unknown value leaves that default and makes the answer false.
bool ApplyMachineEnvironment();

// ---- Single failing calls, for tests ----

// The kinds of call that can be made to fail.
enum class Call : uint8_t {
	Allocate,      // DOS 48h
	Free,          // DOS 49h
	Resize,        // DOS 4Ah
	Create,        // DOS 3Ch
	CreateUnique,  // DOS 5Ah
	Open,          // DOS 3Dh
	Close,         // DOS 3Eh
	Read,          // DOS 3Fh
	Write,         // DOS 40h
	Delete,        // DOS 41h
	Seek,          // DOS 42h
	NetworkQuery,  // DOS 44h/0Ah
	Exec,          // DOS 4B00h
	EmsStatus,     // EMS 40h
	EmsFrame,      // EMS 41h
	EmsAllocate,   // EMS 43h
	EmsMap,        // EMS 44h
	EmsDeallocate, // EMS 45h
	EmsVersion,    // EMS 46h
	XmsAllocate,   // XMS 09h
	XmsFree,       // XMS 0Ah
	XmsMove,       // XMS 0Bh
};

// Makes the nth call of that kind from now on (1 = the next one) fail with code: a DOS
// error for DOS calls, an EMS status for EMS calls, an XMS error (BL) for XMS calls. For
// Read and Write, code 0 makes the call succeed with nothing transferred (a short read or
// write). Several failures may be armed at once.
void FailCall(Call call, unsigned nth, uint16_t code);

// ---- The child run hook, for tests ----

// Runs while a child runs: DOS has loaded it (its environment and its block are
// allocated, it is the current process) and its host process has started and not yet
// been waited for; a child that cannot be started does not run it. It may do anything to the
// emulated memory, allocate blocks (owned by the child, as the current process) and so on.
// child_prefix is the child's prefix segment.
using ChildHook = std::function<void(uint16_t child_prefix)>;
void SetChildHook(ChildHook hook); // an empty hook removes it

// Puts every setting back to its default, disarms every failure and removes the hook.
void ResetSettings();

} // namespace machine
