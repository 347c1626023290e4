// The check of one nodelist edition, fed as a stream of bytes in pieces of any size: the
// CRC-16 its first line claims, the day number in the first line against the file's
// number, CR LF line ends, a Ctrl-Z only as the very last byte, and the form of every node
// line (a keyword, a node number, at least seven comma-separated fields). Faults are kept
// by line number, the first screenful of them with their kind; the rest are counted.
#pragma once

#include "apply/first_line.h"

#include <cstddef>
#include <cstdint>

// Faults listed one by one; beyond these only the count grows.
constexpr std::size_t ListedFaults = 20;
// Characters of the first line kept; longer lines than this the applier would cut.
constexpr std::size_t KeptLineChars = 255;
// Characters of other lines kept for the form check (the keyword and the node number) and
// the fault's excerpt.
constexpr std::size_t ParsedLineChars = 48;
constexpr std::size_t ExcerptChars = 20;

enum class FaultKind : uint8_t {
	EmptyFile,      // not even a first line
	NoChecksum,     // the first line has no number after its last ":"
	NoDayNumber,    // the first line has no "Day number"
	DayMismatch,    // the day number differs from the file's numeric extension: only a
	                // warning (day_warning), never counted among the faults
	LfWithoutCr,    // a line ends in a line feed alone
	CrWithoutLf,    // a carriage return not followed by a line feed
	NoLineEnd,      // the last line has no CR LF
	CtrlZInside,    // a Ctrl-Z before the very end
	EmptyLine,      // a line with nothing on it
	UnknownKeyword, // the first field is not Zone, Region, Host, Hub, Pvt, Hold, Down or empty
	BadNodeNumber,  // the second field is not a node number
	FewFields,      // fewer than seven fields
	LineTooLong,    // more than 255 characters: the applier would cut it
};

struct Fault {
	uint32_t line = 0; // 1 = the first line
	FaultKind kind = FaultKind::EmptyFile;
	uint8_t excerpt_length = 0;
	char excerpt[ExcerptChars] = {}; // the field at fault, or the day number found
	uint32_t number = 0;             // fields found, or the day number of the extension
};

// Does the edition hold?
enum class EditionVerdict : uint8_t {
	Verified,
	Malformed,     // a fault of form, listed in the faults
	WrongChecksum, // the form holds but the CRC-16 differs from the one claimed, or the
	               // claim is no number
};

// How much of an edition is checked: all of it, or the first line's claims and the
// checksum only (the lines then go unread: no line faults, no counts).
enum class EditionScope : uint8_t { Whole, ChecksumOnly };

struct EditionCheck {
	int32_t expected_day = -1; // from the file's numeric extension; -1 none to compare
	EditionScope scope = EditionScope::Whole;
	uint64_t bytes_fed = 0;

	// The first line, up to its line feed.
	uint8_t header[KeptLineChars] = {};
	std::size_t header_length = 0;
	bool header_done = false;
	bool claims_crc = false;     // the first line states a checksum: a number, or a wrong field
	bool claim_is_wrong = false; // what it states is no number from 0 to 65535
	uint16_t claimed_crc = 0;
	int32_t day = -1; // the day number of the first line, -1 when it has none

	// After the first line.
	uint16_t crc = 0;
	uint64_t body_bytes = 0;
	bool ctrl_z_held = false; // a Ctrl-Z seen last, final unless more bytes come
	bool final_ctrl_z = false;
	bool ctrl_z_inside = false;

	// The line being read.
	uint32_t line_number = 1;
	uint8_t line[KeptLineChars] = {}; // the first line in full, others up to ParsedLineChars
	std::size_t line_length = 0;      // all its bytes, a final CR included
	uint32_t line_commas = 0;
	uint32_t line_crs = 0;
	bool line_ends_in_cr = false;

	uint32_t lines = 0; // lines ended, the first included
	uint32_t nodes = 0; // node lines of a known keyword and number (Zone, Region, Host too)
	uint32_t zones = 0;
	uint32_t nets = 0; // Region and Host lines

	Fault faults[ListedFaults];
	uint32_t fault_count = 0;
	bool day_differs = false; // the day number is not the file's number
	Fault day_warning;        // DayMismatch, when day_differs
	bool ended = false;
};

// Starts a check; expected_day is the file's numeric extension, -1 when it has none.
void BeginEditionCheck(EditionCheck &check, int32_t expected_day,
                       EditionScope scope = EditionScope::Whole);
// Feeds the next bytes of the file.
void FeedEditionCheck(EditionCheck &check, const uint8_t *bytes, std::size_t count);
// Ends the stream: the last line, the header's claims.
void EndEditionCheck(EditionCheck &check);
EditionVerdict VerdictOf(const EditionCheck &check);

// The text that describes a fault, "Ctrl-Z before the end of the file" and the like,
// without its line number, written into text (at least 80 characters); its length.
std::size_t DescribeFault(const Fault &fault, char *text, std::size_t capacity);
