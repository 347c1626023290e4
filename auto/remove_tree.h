// Removal of the automatic run's scratch directory with everything left in it.
#pragma once

#include "platform/rtl/short_string.h"

// Removes the directory (given with or without a trailing backslash) and all it holds,
// depth first: its files, then each subdirectory in turn, then the directory itself.
// Nothing is reported: what cannot be deleted (a read-only file, a file in use) stays, and
// so do the directories above it. A symbolic link is removed as a link, never followed;
// a link or a file in place of the directory itself is left alone.
// A path longer than the DOS services take is left alone rather than cut to a shorter one
// that could name a different directory.
void RemoveDirTree(const String255 &path);
