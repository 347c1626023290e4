// What an edition's first line says about it, shared by korvel and korvel-check: the year
// of its date and its day number
// (";A Net Nodelist for Friday, January 2, 2026 -- Day number 002 : 12345"; the checksum
// is read by verify.h); and what a nodediff's first commands say about the first line of
// the edition it makes.
#pragma once

#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The day number after "Day number" (one to three digits), -1 when the line has none.
int32_t DayOfFirstLine(std::string_view line);

// The edition's age, year * 1000 + day number, so that editions order across the year's
// end whatever their files' dates; a line without a year counts as year 0, one without a
// day number takes fallback_day (the file's number, say).
int32_t AgeOfFirstLine(const String255 &line, int32_t fallback_day);

// True when an age holds a year, not a day number alone.
bool IsDatedAge(int32_t age);

// True when an edition of age to would take the list back from age from, or repeat it:
// told only where both hold their year, as day numbers alone start again each year.
bool LeadsBack(int32_t from, int32_t to);

// True when an edition of age `age` is newer than one of age `than`: told only where both
// hold their year, as LeadsBack is.
bool IsNewer(int32_t age, int32_t than);

// "day 346 of 2025" for the edition of this first line; "day 346" when it gives no year;
// empty when it gives no day number.
std::string DayText(const String255 &first_line);

// "NODEDIFF.353 needs the edition of day 346 of 2025": what is missing for a nodediff of
// this name and first line.
std::string NeedsText(const String255 &diff_name, const String255 &first_line);

// The day number a file name's extension gives (digits only, one to three of them), -1
// when it gives none. "NODELIST.341" gives 341.
int32_t DayOfName(const char *name, std::size_t length);

// The first line of a text file, as the applier reads it; empty when the file cannot be
// read. No I/O error is left pending.
String255 ReadFirstLine(const String255 &path);

// True when the edition that stands at path is newer, by its own first line, than an
// edition of new_first_line written there would be: nothing older ever replaces it.
// newer_first_line is set to the first line of the one there.
bool NewerEditionAt(const String255 &path, const String255 &new_first_line,
                    String255 &newer_first_line);

// "  NODELIST.353 is of day 353 of 2025, newer than the new edition, of day 353 of 2024:
// not replaced.": the line of a refusal by NewerEditionAt; what names the one refused.
std::string NewerEditionText(const String255 &path, const String255 &newer_first_line,
                             const std::string &what, const String255 &new_first_line);

// True when a first line, read by the line rules (a line ends at a carriage return),
// holds a line feed: the file has line feeds alone as its line ends.
bool HasBareLineFeeds(const String255 &first_line);

// "  NODEDIFF.346 has line feeds alone as its line ends, not CR LF": the reason for a file
// of that name.
std::string BareLineFeedsText(const String255 &name);

// The first line the nodediff gives its new edition, told from its first commands: the
// first line an A adds, or the old edition's first line when a C copies it before anything
// is dropped. Empty when it cannot be told without the old edition's further lines, or
// the nodediff cannot be read.
String255 FirstLineGivenBy(const String255 &diff_path, const String255 &old_first_line);
