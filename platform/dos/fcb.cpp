// Function 29h: a file name parsed into the drive, name and extension fields of a file
// control block, as DOS fills a child's two control blocks from its command tail.
#include "platform/dos/exec.h"
#include "platform/dos/internal.h"

#include <string_view>

namespace dos
{

using machine::FarPointer;
using machine::Peek;
using machine::Poke;

namespace
{

namespace fcb
{
constexpr uint16_t Drive = 0;     // 0 the current drive, 1 = A:
constexpr uint16_t Name = 1;      // 8 characters, blank-padded
constexpr uint16_t Extension = 9; // 3 characters, blank-padded
} // namespace fcb

constexpr std::string_view Separators = ":.;,=+ \t";
constexpr std::string_view Terminators = ".\"/\\[]:|<>+=;, \t";

bool IsTerminator(uint8_t c)
{
	return c < 0x20 || Terminators.find(static_cast<char>(c)) != std::string_view::npos;
}

// Parses one field of the control block (name or extension) from the text at `at`:
// letters upper-cased, "*" filling the rest with "?", the rest blank unless the field is
// to be kept when the text has none. True when it holds a "?".
bool ParseField(FarPointer &at, FarPointer fcb_at, uint16_t field, uint16_t width, bool keep)
{
	bool wild = false;
	uint16_t n = 0;
	const auto put = [&](uint8_t c) {
		Poke(fcb_at.segment, static_cast<uint16_t>(fcb_at.offset + field + n++), c);
	};
	while (true) {
		const uint8_t c = Peek(at.segment, at.offset);
		if (IsTerminator(c)) {
			break;
		}
		++at.offset;
		if (n >= width) {
			continue; // DOS skips the rest of an overlong field
		}
		if (c == '*') {
			wild = true;
			while (n < width) {
				put('?');
			}
		} else {
			wild = wild || c == '?';
			put(static_cast<uint8_t>(internal::UpperAscii(static_cast<char>(c))));
		}
	}
	if (n == 0 && keep) {
		return false;
	}
	while (n < width) {
		put(' ');
	}
	return wild;
}

} // namespace

ParsedName ParseFileName(FarPointer text, FarPointer fcb_at, uint8_t flags)
{
	FarPointer at = text;
	const auto here = [&] { return Peek(at.segment, at.offset); };
	while (here() == ' ' || here() == '\t') {
		++at.offset;
	}
	if ((flags & 0x01) != 0) {
		while (Separators.find(static_cast<char>(here())) != std::string_view::npos &&
		       here() != 0) {
			++at.offset;
		}
	}
	uint8_t al = 0;
	const uint8_t letter =
	    static_cast<uint8_t>(internal::UpperAscii(static_cast<char>(here())));
	if (letter >= 'A' && letter <= 'Z' &&
	    Peek(at.segment, static_cast<uint16_t>(at.offset + 1)) == ':') {
		const auto drive = static_cast<uint8_t>(letter - 'A');
		Poke(fcb_at.segment, static_cast<uint16_t>(fcb_at.offset + fcb::Drive),
		     static_cast<uint8_t>(drive + 1));
		if (!DriveIsMapped(drive)) {
			al = 0xFF;
		}
		at.offset = static_cast<uint16_t>(at.offset + 2);
	} else if ((flags & 0x02) == 0) {
		Poke(fcb_at.segment, static_cast<uint16_t>(fcb_at.offset + fcb::Drive), 0);
	}
	bool wild = ParseField(at, fcb_at, fcb::Name, 8, (flags & 0x04) != 0);
	if (here() == '.') {
		++at.offset;
		wild = ParseField(at, fcb_at, fcb::Extension, 3, (flags & 0x08) != 0) || wild;
	} else if ((flags & 0x08) == 0) {
		for (uint16_t i = 0; i < 3; ++i) {
			Poke(fcb_at.segment,
			     static_cast<uint16_t>(fcb_at.offset + fcb::Extension + i), ' ');
		}
	}
	if (al != 0xFF && wild) {
		al = 1;
	}
	return ParsedName{al, at};
}

} // namespace dos
