// The automatic run's scratch directory: made fresh at the start, removed with everything
// left in it at the end.
#pragma once

#include "platform/base/short_string.h"

// Removes the directory (given with or without a trailing backslash) and all it holds,
// depth first: its files, then each subdirectory in turn, then the directory itself.
// Read-only files and directories are made writable and removed too. Nothing is reported:
// what still cannot be deleted stays, and so do the directories above it. A symbolic link is
// removed as a link, never followed; a link or a file in place of the directory itself is left
// alone. A path longer than the DOS services take is left alone rather than cut to a shorter one
// that could name a different directory.
void RemoveDirTree(const String255 &path);

// Removes all the directory holds, as RemoveDirTree does, and keeps the directory itself:
// for the work directory, which the next file is unpacked into.
void EmptyDirTree(const String255 &path);

// Makes the directory fresh for a run: what an interrupted run left in it is removed, and
// whatever stands at its name and is no real directory (a file, or a symbolic link even to
// a directory) is removed itself, never what a link leads to; then the directory is made
// level by level. True when a real, empty directory stands there.
bool MakeFreshDir(const String255 &path);
