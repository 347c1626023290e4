// Plain reference readers for the targets that check the program's text handling: the
// line rules of DOS text and the count of a nodediff command, written from the rules
// themselves rather than from the program's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsupport
{

// A text read by the line rules: a line ends at a carriage return, which takes one line
// feed directly after it along; a Ctrl-Z or the physical end ends the text and is never
// passed; of a longer line only the first capacity characters are kept.
struct ReferenceText {
	std::string_view data;
	std::size_t pos = 0;
	bool line_feed_ends_line = false; // a line feed alone also ends a line

	bool Eof() const { return pos >= data.size() || data[pos] == '\x1A'; }
	std::string ReadLn(std::size_t capacity = 255);
};

// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits,
// nothing after them; a decimal value beyond the signed 32-bit range or a hexadecimal one
// beyond 32 bits is 0, as is anything malformed.
int32_t ReferenceNumber(std::string_view text);

// The checksum a nodelist's first line states (given without its line end): the text after
// its last ":", blanks around it, one to five decimal digits of a value up to 65535; -1
// when it states none (no ":", or only blanks after the last), -2 when what stands there
// is no such number (a wrong checksum).
int32_t ReferenceStatedChecksum(std::string_view first_line);

} // namespace fuzzsupport
