// The inbound files a nodediff section refused, remembered from one run to the next in
// KORVEL.REF in the home: a file refused before (the same name, size and time) is taken
// after the files not seen before, so that a flood of files that cannot be used, refused
// again in every run, never keeps a new one waiting.
#pragma once

#include "platform/dos/dos.h"
#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Refused files remembered; a run that refuses more remembers the first ones.
constexpr std::size_t MaxRefusedFiles = 4096;

struct RefusedFile {
	ShortString<12> name;
	uint32_t size = 0;
	uint32_t date_time = 0; // packed as a directory search gives it
};

// One line of KORVEL.REF: the name, its size and its packed date and time in decimal,
// separated by single spaces. False for a line of any other form, which is passed over.
bool ParseRefusedLine(std::string_view line, RefusedFile &file);
// The line for a file, as ParseRefusedLine reads it.
String255 RefusedLine(const RefusedFile &file);

// True when the inbound file the search found was refused by the run before, unchanged.
bool RefusedBefore(const dos::SearchRecord &found);
// Notes an inbound file this run refused, with its size and time as the search found
// them, or as they are now.
void NoteRefused(const dos::SearchRecord &found);
void NoteRefused(const String255 &inbound_name);
// Writes this run's refusals over the last run's (none: the file is removed).
void SaveRefused();
