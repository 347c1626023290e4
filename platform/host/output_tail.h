// The last lines of what a child wrote, kept for the run log: a ring of at most MaxLines
// lines of at most MaxLineChars characters each, so that a child that writes megabytes
// costs no more memory than one that writes a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

class OutputTail
{
public:
	static constexpr std::size_t MaxLines = 20;
	static constexpr std::size_t MaxLineChars = 200;

	// Takes the next bytes of the output. A line ends at LF (a CR before it is dropped);
	// a CR not followed by LF starts the line over, as a progress counter overwrites it
	// on a terminal. Control characters, and bytes that continue no UTF-8
	// sequence, are kept as '?'; a line is cut after MaxLineChars
	// characters (a UTF-8 sequence counts as one, and is never cut in two).
	void Feed(std::string_view bytes);

	// The lines kept, oldest first, with the last one even when no LF ended it; blank
	// lines are kept as they came.
	std::vector<std::string> Lines() const;

	// How many lines the output held in all (an unfinished last one counted).
	uint64_t LinesSeen() const;

	void Clear();

private:
	void EndLine();

	std::array<std::string, MaxLines> ring_;
	std::size_t next_ = 0;    // the slot the next finished line goes to
	std::size_t kept_ = 0;    // finished lines in the ring
	uint64_t finished_ = 0;   // finished lines seen in all
	std::string current_;     // the line being written
	std::size_t current_chars_ = 0;
	bool after_cr_ = false;   // the last byte was a CR
	bool in_sequence_ = false; // the last character kept began a UTF-8 sequence
};

} // namespace platform
