// The ring of a child's last output lines: line ends, cuts and control characters.
#include "platform/host/output_tail.h"

#include <gtest/gtest.h>

namespace
{

using platform::OutputTail;
using Lines = std::vector<std::string>;

// Feeds text to an OutputTail in chunks and checks which lines it keeps and how many it has seen.
// Numbered builds the raw text and NumberedLines the list expected from it, both with inclusive
// ends: feeding 1 to 30 must leave 11 to 30. A table covers line ends, cuts and control
// characters, and a second test covers bulk input and clearing.
std::string Numbered(int from, int to)
{
	std::string text;
	for (int i = from; i <= to; ++i) {
		text += "line " + std::to_string(i) + "\n";
	}
	return text;
}

Lines NumberedLines(int from, int to)
{
	Lines lines;
	for (int i = from; i <= to; ++i) {
		lines.push_back("line " + std::to_string(i));
	}
	return lines;
}

TEST(OutputTailTest, KeepsTheLastLinesCutAndShown)
{
	// One character of two bytes. The 250 fed are 500 bytes and the 200 expected are 400, so a
	// limit counted in bytes would fail.
	const std::string e_acute = "\xC3\xA9";
	std::string accents;
	for (int i = 0; i < 250; ++i) {
		accents += e_acute;
	}
	std::string accents_cut;
	for (int i = 0; i < 200; ++i) {
		accents_cut += e_acute;
	}
	struct Case {
		const char *what;
		std::vector<std::string> chunks;
		Lines lines;
		// Counts lines pushed out of the ring too, so it can exceed the number of lines kept.
		uint64_t seen;
	} cases[] = {
	    {"nothing", {}, {}, 0},
	    {"lines", {"one\ntwo\n"}, {"one", "two"}, 2},
	    {"no final line feed", {"one\ntwo"}, {"one", "two"}, 2},
	    {"blank lines kept", {"one\n\ntwo\n"}, {"one", "", "two"}, 3},
	    {"CR LF", {"one\r\ntwo\r\n"}, {"one", "two"}, 2},
	    {"CR LF split between reads", {"one\r", "\ntwo\r\n"}, {"one", "two"}, 2},
	    {"a lone CR starts the line over", {"10%\r50%\r100%\ndone\n"}, {"100%", "done"}, 2},
	    {"a CR at the end keeps the line", {"last\r"}, {"last"}, 1},
	    {"control characters", {"a\tb\x1B[31mred\x07\x7F\n"}, {"a?b?[31mred??"}, 1},
	    {"a line split between reads", {"hal", "f a li", "ne\n"}, {"half a line"}, 1},
	    {"the last 20 of 30", {Numbered(1, 30)}, NumberedLines(11, 30), 30},
	    {"the last 20 of 50 in two reads", {Numbered(1, 25), Numbered(26, 50)},
	     NumberedLines(31, 50), 50},
	    {"a pushed-out line that a CR began", {"abc\r", Numbered(1, 30)},
	     NumberedLines(11, 30), 30},
	    {"an unfinished last line counts", {Numbered(1, 25) + "tail"},
	     [] {
		     Lines l = NumberedLines(7, 25);
		     l.push_back("tail");
		     return l;
	     }(),
	     26},
	    {"a long line is cut at 200", {std::string(300, 'x') + "\nnext\n"},
	     {std::string(200, 'x'), "next"}, 2},
	    {"a long line over many reads", {std::string(150, 'y'), std::string(150, 'y'), "\n"},
	     {std::string(200, 'y')}, 1},
	    {"a UTF-8 character counts once and is never cut in two", {accents + "\n"},
	     {accents_cut}, 1},
	    {"a stray continuation byte is shown", {"a\x80" "b\n"}, {"a?b"}, 1},
	};
	for (const Case &c : cases) {
		OutputTail tail;
		for (const std::string &chunk : c.chunks) {
			// Chunks go in one by one because a line, or a CR LF pair, may be split between two of
			// them and must still come out whole.
			tail.Feed(chunk);
		}
		EXPECT_EQ(tail.Lines(), c.lines) << c.what;
		EXPECT_EQ(tail.LinesSeen(), c.seen) << c.what;
	}
}

TEST(OutputTailTest, MegabytesKeepOnlyTheBoundedTail)
{
	OutputTail tail;
	const std::string block(65536, 'z');
	// Feeds 4 MB as 64 lines of 65536 characters. With the closing line that makes 65 seen, while
	// the ring holds its maximum and each long line is cut to 200.
	for (int i = 0; i < 64; ++i) {
		tail.Feed(block);
		tail.Feed("\n");
	}
	tail.Feed("the end\n");
	const Lines lines = tail.Lines();
	ASSERT_EQ(lines.size(), OutputTail::MaxLines);
	EXPECT_EQ(lines.front(), std::string(200, 'z'));
	EXPECT_EQ(lines.back(), "the end");
	EXPECT_EQ(tail.LinesSeen(), 65u);
	tail.Clear();
	EXPECT_TRUE(tail.Lines().empty());
}

} // namespace
