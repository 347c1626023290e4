// The wording of an edition's faults, as the report lists them.
#include "tools/check/edition.h"
#include "tools/check/nodeline.h"

#include <algorithm>
#include <cstdio>

// Writes the fault's wording into text and returns the length actually stored. The excerpt has no
// terminating zero, so it is printed with its length as the precision. The switch has no default:
// a kind without a case would leave text unwritten and return 0.
std::size_t DescribeFault(const Fault &f, char *text, std::size_t capacity)
{
	const int n = static_cast<int>(f.excerpt_length);
	int written = 0;
	switch (f.kind) {
	case FaultKind::EmptyFile:
		written = std::snprintf(text, capacity, "the file is empty");
		break;
	case FaultKind::NoChecksum:
		written = std::snprintf(text, capacity, "no checksum after the last \":\"");
		break;
	case FaultKind::NoDayNumber:
		written = std::snprintf(text, capacity, "no \"Day number\"");
		break;
	// The excerpt holds the day the first line states and number the one from the file name: "311"
	// and 318 give "day number 311, but the file is numbered 318".
	case FaultKind::DayMismatch:
		written =
		    std::snprintf(text, capacity, "day number %.*s, but the file is numbered %03u",
		                  n, f.excerpt, f.number);
		break;
	case FaultKind::LfWithoutCr:
		written = std::snprintf(text, capacity, "line feed without carriage return");
		break;
	case FaultKind::CrWithoutLf:
		written = std::snprintf(text, capacity, "carriage return without line feed");
		break;
	case FaultKind::NoLineEnd:
		written = std::snprintf(text, capacity, "the last line has no line end");
		break;
	case FaultKind::CtrlZInside:
		written = std::snprintf(text, capacity, "Ctrl-Z before the end of the file");
		break;
	case FaultKind::EmptyLine:
		written = std::snprintf(text, capacity, "empty line");
		break;
	// The excerpt holds at most ExcerptChars characters, so a longer field is quoted cut, without
	// a mark.
	case FaultKind::UnknownKeyword:
		written = std::snprintf(text, capacity, "unknown keyword \"%.*s\"", n, f.excerpt);
		break;
	case FaultKind::BadNodeNumber:
		written = std::snprintf(text, capacity, "no node number: \"%.*s\"", n, f.excerpt);
		break;
	case FaultKind::FewFields:
		written = std::snprintf(text, capacity, "%u fields, at least %zu needed", f.number,
		                        MinimumFields);
		break;
	// The number is the line's full length less its final CR, not the shorter part kept for
	// parsing.
	case FaultKind::LineTooLong:
		written = std::snprintf(text, capacity, "%u characters, more than %zu", f.number,
		                        KeptLineChars);
		break;
	}
	// snprintf returns the length the whole text needs, even when it was cut: 100 with a capacity
	// of 80 becomes 79. The capacity must not be 0, as capacity - 1 would wrap.
	return written < 0 ? 0 : std::min(static_cast<std::size_t>(written), capacity - 1);
}
