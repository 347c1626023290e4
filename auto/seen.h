// Inbound files remembered from one run to the next by name, size and time, the one form
// of KORVEL.LAT (late nodediffs kept, auto/late.h) and KORVEL.REF (files refused,
// auto/refused.h): one line a file, "NODEDIFF.Z41 6154 1479017600", the name, the size
// and the packed DOS date and time in decimal, separated by single spaces.
#pragma once

#include "platform/base/short_string.h"
#include "platform/dos/dos.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct SeenFile {
	ShortString<12> name;
	uint32_t size = 0;
	uint32_t date_time = 0; // packed as a directory search gives it
};

// One line of the record. False for a line of any other form, which is passed over.
bool ParseSeenLine(std::string_view line, SeenFile &file);
// The line for a file, as ParseSeenLine reads it.
String255 SeenLine(const SeenFile &file);

// The file as the search found it.
SeenFile SeenAs(const dos::SearchRecord &found);
// True when the search found the file as remembered: the same name, size and time.
bool SameAsSeen(const SeenFile &file, const dos::SearchRecord &found);

// The records the file at path holds, at most max of them, into table; none when it
// cannot be read.
void ReadSeenFiles(const String255 &path, SeenFile *table, std::size_t max, std::size_t &count);
// Writes the records to path in one step, or removes the file when there are none; 0, or
// the DOS error of a write that failed (what stood there stays).
uint16_t SaveSeenFiles(const String255 &path, const SeenFile *table, std::size_t count);

// One record file over a run: what it held at the start (read at the first look) and what
// the run keeps for the next, written whole at the end. The tables are the caller's, each
// of room for max entries.
struct SeenRecord {
	std::string_view file_name; // in the home
	std::size_t max = 0;
	SeenFile *before = nullptr;
	std::size_t before_count = 0;
	bool read = false;
	SeenFile *now = nullptr;
	std::size_t now_count = 0;
};

// The record file's path, in the home.
String255 SeenRecordPath(const SeenRecord &record);
// Reads what the record file holds, once a run.
void ReadSeenBefore(SeenRecord &record);
// What the record held at the start for the file as the search found it; null for none.
const SeenFile *SeenBefore(SeenRecord &record, const dos::SearchRecord &found);
// Keeps the file for the next run, in place of an entry of its name; past the room, not.
void KeepSeen(SeenRecord &record, const SeenFile &file);
// Keeps the inbound file of that name as it is now; false when there is none.
bool KeepSeenInbound(SeenRecord &record, const String255 &inbound_name);
// Writes what the run keeps, as SaveSeenFiles does.
uint16_t SaveSeen(const SeenRecord &record);
