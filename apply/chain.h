// The numbered editions and nodediffs of a directory with their first lines, for following
// a chain of nodediffs: an edition's age comes from its first line (the year of its date
// and its day number), so the order holds across the year's end whatever the files'
// dates; a nodediff follows the edition whose first line its own first line is. Used by
// the automatic run and by korvel-check's catching up.
#pragma once

#include "apply/verify.h"
#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t MaxChainFiles = 256; // of each kind; further files are not seen

struct ChainFile {
	ShortString<12> name;
	String255 first_line;
	uint32_t date_time = 0;
	int32_t age = 0; // year * 1000 + day number, from the first line
	bool used = false;
	// Nodediffs only: the first line of the edition it makes (FirstLineGivenBy) and its age,
	// -1 when it cannot be told.
	String255 gives;
	int32_t gives_age = -1;
};

struct ChainFiles {
	ChainFile editions[MaxChainFiles];
	std::size_t edition_count = 0;
	ChainFile diffs[MaxChainFiles];
	std::size_t diff_count = 0;
	bool more = false; // files beyond the tables were passed over
};

// The numbered files "<base>.*" of the directory into the table, with their first lines
// and ages, in the directory's order; more is set when the table was full. Returns the
// DOS error of the search when the directory cannot be read, 0 otherwise (none found
// included).
uint16_t ReadNumberedFiles(const String255 &dir, const String255 &base, ChainFile *table,
                           std::size_t &count, bool &more);

// Whether an edition file is whole, by the CRC-16 its first line states (StatedChecksum)
// for the bytes after that line, a final Ctrl-Z left out. A checksum field that is no
// number is a wrong checksum: the file is damaged.
enum class EditionState : uint8_t {
	Verified,  // the checksum holds
	Unclaimed, // the first line claims none (a local segment): it cannot be told
	Damaged,   // the checksum differs, or the file cannot be read
};
// The state of the file; first_line is set to its first line as the applier reads it.
EditionState EditionFileState(const String255 &path, String255 &first_line);

// Sums an edition file as it stands: its first line and the CRC-16 of every byte after
// it, a final Ctrl-Z left out. False when it cannot be read whole.
bool SumEditionFile(const String255 &path, EditionSum &sum);

// Reads the directory's numbered editions and nodediffs, the editions sorted newest first
// (by age, then by file date). Returns the DOS error of the search when the directory
// cannot be read (3 path not found), 0 otherwise.
uint16_t ReadChainFiles(const String255 &dir, ChainFiles &files);

// The index of the first unused nodediff whose first line is the given line, -1 when none;
// second is the index of another such nodediff, -1 when there is none.
int FindNextDiff(const ChainFiles &files, const String255 &first_line, int &second);
