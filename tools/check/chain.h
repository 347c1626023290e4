// The editions and nodediffs of a directory, for catching up: the numbered NODELIST.* and
// NODEDIFF.* files with their first lines. An edition's age comes from its first line (the
// year of its date and its day number), so the order holds across the year's end whatever
// the files' dates; a nodediff follows the edition whose first line its own first line is.
#pragma once

#include "platform/rtl/short_string.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t MaxChainFiles = 256; // of each kind; further files are not seen

struct ChainFile {
	ShortString<12> name;
	String255 first_line;
	uint32_t date_time = 0;
	int32_t age = 0; // year * 1000 + day number, from the first line
	bool used = false;
};

struct ChainFiles {
	ChainFile editions[MaxChainFiles];
	std::size_t edition_count = 0;
	ChainFile diffs[MaxChainFiles];
	std::size_t diff_count = 0;
	bool more = false; // files beyond the tables were passed over
};

// dir followed by name, with a "\" between them unless dir is empty or ends in "\" or ":".
String255 InDirectory(const String255 &dir, const String255 &name);

// The year (1980 to 2107, the first four-digit number) and day number of a first line,
// as year * 1000 + day; a line without a year counts as year 0, one without a day number
// takes fallback_day.
int32_t AgeOfFirstLine(const String255 &line, int32_t fallback_day);

// Reads the directory's numbered editions and nodediffs, the editions sorted newest first
// (by age, then by file date). Returns the DOS error of the search when the directory
// cannot be read (3 path not found), 0 otherwise.
uint16_t ReadChainFiles(const String255 &dir, ChainFiles &files);

// The index of the first unused nodediff whose first line is the given line, -1 when none;
// second is the index of another such nodediff, -1 when there is none.
int FindNextDiff(const ChainFiles &files, const String255 &first_line, int &second);
