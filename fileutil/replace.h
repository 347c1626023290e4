// A file written under a temporary name beside its final name and given that name in one
// step only when it is whole: the one way new editions and the copies into the nodelist
// and COPYTO directories reach their destination. A failure, or a termination signal
// while the file is written, leaves whatever stood at the final name untouched; the
// temporary file goes too when the program ends (a signal, a run-time error report, a
// Ctrl-Break) before it has its name.
//
// Use: CreateReplacement, write to the file, CloseReplacement, then RenameReplacement;
// DropReplacement on any failure.
#pragma once

#include "platform/base/short_string.h"
#include "platform/rtl/rtl.h"

#include <cstdint>
#include <string_view>

enum class ReplaceStart : uint8_t {
	Started,
	Refused,    // the final name cannot be replaced (a FIFO, device, directory or read-only
	            // file stands there) or its directory cannot be reached: error pending
	NotCreated, // the temporary file cannot be created: error pending
};

// Creates the temporary file beside final_name and opens it in `file` with record size 1:
// the final name's base name and an extension "$" and two letters or digits, which no
// search for a numbered edition takes, chosen so that runs writing the same name at once
// each have their own. Its name goes into temp_name, and a termination signal from now on
// removes it.
ReplaceStart CreateReplacement(const String255 &final_name, rtl::File &file, String255 &temp_name);

// Puts what was written on the medium and closes the file, so that after a power cut the
// final name holds either the whole new file or what stood there before. False, error
// pending, when either failed.
bool CloseReplacement(rtl::File &file);

// Gives the closed temporary file the final name, replacing a file there in one step, and
// clears temp_name; then syncs the directory, so that the new name is on the medium before
// anything it supersedes is deleted. False, error pending, when the rename failed (the
// temporary file is still there for DropReplacement) or the directory could not be synced
// (the file has its name, temp_name is clear).
bool RenameReplacement(String255 &temp_name, const String255 &final_name);

// Makes the temporary file no more readable than source, a file it is made from: a copy
// of a file of mode 0600 is not left for everyone to read.
void LimitReplacementReaders(const String255 &temp_name, const String255 &source);

// True when the file name (no directory) is one CreateReplacement makes: a base name, "."
// and "$" and two letters or digits.
bool IsReplacementName(const String255 &name);

// Deletes every temporary file in dir that a run ended by a signal it cannot catch
// (SIGKILL, a power cut) left behind, or only those of one base name; the count deleted.
// Only for a run that holds the lock of the directories it writes, when no other run can
// be writing one.
uint32_t SweepReplacements(const String255 &dir, std::string_view base = "*");

// Closes the file if it is open and deletes the temporary file if there is one. Their
// failures are left pending.
void DropReplacement(rtl::File &file, String255 &temp_name);

// The text written under final_name in one step, as above; 0, or the DOS error of the
// failure, which leaves what stood at final_name untouched.
uint16_t ReplaceWhole(const String255 &final_name, std::string_view text);
