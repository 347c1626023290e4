// The tail of a child's output kept for the run log. Input: one byte, the size of the
// pieces it is fed in (0: all at once), then the output. Fed at once, in those pieces and
// a byte at a time (where no line can be passed over unread), it keeps the same lines and
// counts the same; it never keeps more than 20 lines, none longer than 200 characters or
// holding a control character, and never counts fewer lines than it keeps.
#include "fuzz/support/scratch.h"
#include "platform/host/output_tail.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using platform::OutputTail;

void FeedInPieces(OutputTail &tail, std::string_view bytes, std::size_t piece)
{
	if (piece == 0) {
		tail.Feed(bytes);
		return;
	}
	for (std::size_t at = 0; at < bytes.size(); at += piece) {
		tail.Feed(bytes.substr(at, piece));
	}
}

std::size_t Characters(const std::string &line)
{
	std::size_t n = 0;
	for (const char c : line) {
		n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
	}
	return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 1) {
		return 0;
	}
	const std::size_t piece = data[0];
	const std::string_view output(reinterpret_cast<const char *>(data + 1), size - 1);
	OutputTail whole, pieces, bytes;
	whole.Feed(output);
	FeedInPieces(pieces, output, piece);
	FeedInPieces(bytes, output, 1);
	const std::vector<std::string> lines = bytes.Lines();
	FUZZ_CHECK(whole.Lines() == lines, "fed at once, other lines than a byte at a time");
	FUZZ_CHECK(pieces.Lines() == lines, "fed in pieces, other lines than a byte at a time");
	FUZZ_CHECK(whole.LinesSeen() == bytes.LinesSeen() && pieces.LinesSeen() == bytes.LinesSeen(),
	           "other counts of lines");
	FUZZ_CHECK(lines.size() <= OutputTail::MaxLines, "more lines than the ring holds");
	FUZZ_CHECK(bytes.LinesSeen() >= lines.size(), "fewer lines counted than kept");
	for (const std::string &line : lines) {
		FUZZ_CHECK(Characters(line) <= OutputTail::MaxLineChars, "a line not cut: " + line);
		for (const char c : line) {
			const auto u = static_cast<unsigned char>(c);
			FUZZ_CHECK(u >= 0x20 && u != 0x7F, "a control character kept: " + line);
		}
	}
	return 0;
}
