// The verification of a new edition against its own checksum: the CRC-16 of every byte
// after the first line's CR LF must be the number the first line states after its last
// ":". The writer sums the new edition as its bytes go out, the applier sums the old one
// as the commands read it, and the judgement after the last command says whether the new
// edition may take its name, and why not: a damaged old edition is named as the cause in
// place of the new one's mismatch.
#pragma once

#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a mismatch does: refuse the new edition (the default), or only warn and keep it
// (VERIFY=NO in a section of KORVEL.CFG, KORVEL_VERIFY=off for the command line).
enum class Verification : uint8_t { Refuse, WarnOnly };
extern Verification EditionVerification;

// An edition's bytes as they pass: its first line (at most 255 characters, without the
// line feed) and the CRC-16 of every byte after it.
struct EditionSum {
	String255 first_line;
	bool first_line_done = false;
	uint16_t crc = 0;
};

extern EditionSum NewEditionSum; // the new edition, as the writer puts it out
extern EditionSum OldEditionSum; // the old edition, as the commands read it

void BeginEditionSum(EditionSum &sum);
void FeedEditionSum(EditionSum &sum, const uint8_t *bytes, std::size_t count);

// The checksum field of a first line: what follows its last ":", blanks around it and a
// final CR left out; empty when the line has no ":".
std::string_view ChecksumField(std::string_view first_line);

// What a first line says of its checksum. Only a field with nothing in it (or no ":")
// states none; one to five digits up to 65535 state that number; anything else (a letter
// among the digits, more digits, a number above 65535) is a checksum, and a wrong one.
enum class StatedSum : uint8_t { None, Number, Wrong };
StatedSum StatedChecksum(const String255 &first_line, uint16_t &value);

enum class ChecksumVerdict : uint8_t {
	Verified,   // the new edition's CRC-16 is the one its first line states
	NoChecksum, // its first line states none: applied unverified
	Mismatch,   // it differs, and the old edition holds or states no checksum
	OldDamaged, // it differs, and the old edition does not hold its own checksum either
};

// Judges the sums of the last application (both fed to their ends).
ChecksumVerdict JudgeChecksums();

// The line that says what the verdict means for the new edition new_name made from the
// old edition old_name (file names), indented like the program's other reasons: why it
// was refused, or, when kept (no checksum, or verification only warns), the warning. Empty
// for a verified edition.
std::string ChecksumReason(ChecksumVerdict verdict, const String255 &new_name,
                           const String255 &old_name);

// Whether the verdict refuses the new edition under EditionVerification.
bool ChecksumRefuses(ChecksumVerdict verdict);
