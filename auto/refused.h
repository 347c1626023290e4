// The inbound files a nodediff section refused, remembered from one run to the next in
// KORVEL.REF in the home: a file refused before (the same name, size and time) is taken
// after the files not seen before, so that a flood of files that cannot be used, refused
// again in every run, never keeps a new one waiting. The file holds one line a file, in
// the form of auto/seen.h.
#pragma once

#include "platform/dos/dos.h"
#include "platform/base/short_string.h"

#include <cstddef>

// Refused files remembered; a run that refuses more remembers the first ones.
constexpr std::size_t MaxRefusedFiles = 4096;

// True when the inbound file the search found was refused by the run before, unchanged.
bool RefusedBefore(const dos::SearchRecord &found);
// Notes an inbound file this run refused, with its size and time as the search found
// them, or as they are now.
void NoteRefused(const dos::SearchRecord &found);
void NoteRefused(const String255 &inbound_name);
// Writes this run's refusals over the last run's (none: the file is removed).
void SaveRefused();
