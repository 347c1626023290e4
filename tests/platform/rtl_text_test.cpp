// Text files on a temporary drive: the line rules, buffer boundaries, the error numbers of
// misuse and the silence of a pending error.
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Puts exact bytes on the temporary drive, reads them back through rtl::TextFile and compares the
// lines. ReadAll is the common path: assign, choose the line rule and buffer, open, then alternate
// Eof and ReadLn to the end. Running the same bytes through different buffer sizes shows that the
// lines do not depend on where a buffer ends. The remaining tests cover writing, the error numbers
// of misuse, and how a pending error quiets reads, writes and Eof while opening and closing still
// work.
class RtlTextTest : public testsupport::TempDriveTest
{
protected:
	// Reads lines until the end-of-file test is true (at most a safe number of them).
	std::vector<std::string> ReadAll(std::string_view name, std::size_t buffer_bytes = 0,
	                                 bool line_feed_ends_line = false)
	{
		rtl::TextFile f;
		rtl::Assign(f, name);
		f.line_feed_ends_line = line_feed_ends_line;
		std::vector<uint8_t> buffer(buffer_bytes);
		// A size of 0 leaves the file with the buffer it has by itself. The buffer is set before
		// Reset, so reading starts with it.
		if (buffer_bytes > 0) {
			rtl::SetTextBuf(f, buffer.data(), buffer.size());
		}
		rtl::Reset(f);
		std::vector<std::string> lines;
		// The limit stops a reader that never reports the end; the longest file here has 3000
		// lines. An error already pending would make Eof true at once and give no lines.
		while (!rtl::Eof(f) && lines.size() < 10000) {
			String255 line;
			rtl::ReadLn(f, line);
			lines.push_back(line.str());
		}
		// Past the end every read gives an empty line and no failure.
		String255 more = "x";
		rtl::ReadLn(f, more);
		EXPECT_EQ(more.str(), "");
		EXPECT_TRUE(rtl::Eof(f));
		rtl::Close(f);
		EXPECT_EQ(rtl::PendingIoError(), 0);
		return lines;
	}
};

struct LineCase {
	const char *label;
	std::string bytes;
	std::vector<std::string> lines;
};

// A CR ends the line and takes at most one LF with it: in "a\r\r\nb" the first CR ends "a", the
// second ends an empty line and swallows the LF. The cases with 126 and 127 characters put CR, LF
// or Ctrl-Z on either side of byte 128.
std::vector<LineCase> LineCases()
{
	// Lengths around the 255 that String255 holds. What does not fit is dropped up to the line
	// end, so the next read gives "x" and not the leftover characters.
	const std::string l254(254, 'a'), l255(255, 'b'), l256(256, 'c'), l300(300, 'd');
	return {
	    {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
	    {"LF alone is ordinary", "one\ntwo\n", {"one\ntwo\n"}},
	    {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
	    {"one LF after the CR only", "a\r\n\nb\r\n", {"a", "\nb"}},
	    {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
	    {"Ctrl-Z in the middle ends the file",
	     "a\r\nb\x1A"
	     "c\r\nd\r\n",
	     {"a", "b"}},
	    {"Ctrl-Z at a line start",
	     "a\r\n\x1A"
	     "b\r\n",
	     {"a"}},
	    {"last line without end", "a\r\nlast", {"a", "last"}},
	    {"empty file", "", {}},
	    {"empty lines", "\r\n\r\n", {"", ""}},
	    {"254", l254 + "\r\nx", {l254, "x"}},
	    {"255", l255 + "\r\nx", {l255, "x"}},
	    {"256 cut at 255", l256 + "\r\nx", {l256.substr(0, 255), "x"}},
	    {"300 cut at 255", l300 + "\r\nx\r\n", {l300.substr(0, 255), "x"}},
	    {"CR last of the buffer, LF first of the next",
	     std::string(127, 'e') + "\r\nnext\r\n",
	     {std::string(127, 'e'), "next"}},
	    {"CR LF exactly fills the buffer",
	     std::string(126, 'f') + "\r\nnext",
	     {std::string(126, 'f'), "next"}},
	    {"Ctrl-Z first of the second buffer",
	     std::string(126, 'g') + "\r\n\x1A"
	                             "hidden",
	     {std::string(126, 'g')}},
	    {"a line over two buffers",
	     std::string(200, 'h') + "\r\ni",
	     {std::string(200, 'h'), "i"}},
	};
}

TEST_F(RtlTextTest, LinesFollowTheLineRules)
{
	for (const LineCase &c : LineCases()) {
		SCOPED_TRACE(c.label);
		Write("T.TXT", c.bytes);
		EXPECT_EQ(ReadAll("T.TXT"), c.lines);
		EXPECT_EQ(ReadAll("T.TXT", 32000), c.lines) << "with a large buffer";
		// With one byte per fill, CR and its LF never share a buffer, so the reader has to
		// remember the CR across fills.
		EXPECT_EQ(ReadAll("T.TXT", 1), c.lines) << "with a one-byte buffer";
	}
}

// Text from other systems (KORVEL.CFG): a line feed alone ends a line as well.
TEST_F(RtlTextTest, ALineFeedAloneEndsALineWhereTheFileSaysSo)
{
	// Only CR followed by LF counts as a pair. In "a\n\rb" the LF ends "a" and the CR then ends an
	// empty line.
	const LineCase cases[] = {
	    {"LF alone", "one\ntwo\n", {"one", "two"}},
	    {"CR LF is one line end", "a\r\n\nb\r\n", {"a", "", "b"}},
	    {"CR alone", "one\rtwo", {"one", "two"}},
	    {"LF CR is two", "a\n\rb", {"a", "", "b"}},
	    {"a long line is cut at its LF",
	     std::string(300, 'x') + "\ny",
	     {std::string(255, 'x'), "y"}},
	};
	for (const LineCase &c : cases) {
		SCOPED_TRACE(c.label);
		Write("T.TXT", c.bytes);
		EXPECT_EQ(ReadAll("T.TXT", 0, true), c.lines);
		EXPECT_EQ(ReadAll("T.TXT", 1, true), c.lines) << "with a one-byte buffer";
	}
}

TEST_F(RtlTextTest, ALongFileReadsTheSameThroughAnyBuffer)
{
	std::string bytes;
	std::vector<std::string> expected;
	// The filler grows from 0 to 96 characters and starts over, so line ends fall at shifting
	// places in the buffer.
	for (int i = 0; i < 3000; ++i) {
		std::string line = "1:" + std::to_string(i) + "/" +
		                   std::string(static_cast<std::size_t>(i % 97), 'z');
		bytes += line + "\r\n";
		expected.push_back(line);
	}
	Write("BIG.TXT", bytes);
	EXPECT_EQ(ReadAll("BIG.TXT"), expected);
	EXPECT_EQ(ReadAll("BIG.TXT", 32000), expected);
}

TEST_F(RtlTextTest, ASmallerVariableKeepsItsCapacity)
{
	Write("T.TXT", "abcdef\r\nxy\r\n");
	rtl::TextFile f;
	rtl::Assign(f, "T.TXT");
	rtl::Reset(f);
	// Holds three characters: "def" is dropped with its line, and the second read starts at "xy".
	ShortString<3> line;
	rtl::ReadLn(f, line);
	EXPECT_EQ(line.str(), "abc");
	rtl::ReadLn(f, line);
	EXPECT_EQ(line.str(), "xy");
	rtl::Close(f);
}

TEST_F(RtlTextTest, AReadOnlyFileOpensForReading)
{
	Write("RO.TXT", "x\r\n");
	testsupport::SetHostReadOnly(Host("RO.TXT"), true);
	// An rtl::File opened with this mode is refused on a read-only file; Reset of a text file
	// succeeds all the same.
	rtl::FileOpenMode = 66;
	EXPECT_EQ(ReadAll("ro.txt"), std::vector<std::string>{"x"});
}

TEST_F(RtlTextTest, WritingCreatesAndReplaces)
{
	// Longer than the 10 bytes written below, so a Rewrite that did not truncate would leave a
	// tail. Close adds no line end after "more".
	Write("OUT.TXT", "old contents that are longer");
	rtl::TextFile f;
	rtl::Assign(f, "OUT.TXT");
	rtl::Rewrite(f);
	rtl::WriteText(f, "line\r\n");
	rtl::WriteText(f, "");
	rtl::WriteText(f, "more");
	rtl::Close(f);
	EXPECT_EQ(rtl::PendingIoError(), 0);
	EXPECT_EQ(Read("OUT.TXT"), "line\r\nmore");
}

TEST_F(RtlTextTest, MisuseGivesTheRunTimeLibraryNumbers)
{
	Write("T.TXT", "a\r\n");
	struct Case {
		const char *label;
		void (*step)(rtl::TextFile &);
		uint16_t error;
	};
	const Case cases[] = {
	    {"reset unassigned", [](rtl::TextFile &f) { rtl::Reset(f); }, 102},
	    {"rewrite unassigned", [](rtl::TextFile &f) { rtl::Rewrite(f); }, 102},
	    {"read closed",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "T.TXT");
		     String255 l;
		     rtl::ReadLn(f, l);
	     },
	     103},
	    {"eof closed",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "T.TXT");
		     EXPECT_TRUE(rtl::Eof(f));
	     },
	     103},
	    {"write closed",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "T.TXT");
		     rtl::WriteText(f, "x");
	     },
	     103},
	    {"close closed",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "T.TXT");
		     rtl::Close(f);
	     },
	     103},
	    {"read output",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "NEW.TXT");
		     rtl::Rewrite(f);
		     String255 l;
		     rtl::ReadLn(f, l);
		     // Closing succeeds, and a success leaves the slot alone, so the 104 from the read is
		     // still there to be taken.
		     rtl::Close(f);
	     },
	     104},
	    {"write input",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "T.TXT");
		     rtl::Reset(f);
		     rtl::WriteText(f, "x");
		     rtl::Close(f);
	     },
	     105},
	    {"empty name is not standard input",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "");
		     rtl::Reset(f);
	     },
	     2},
	    {"missing file",
	     [](rtl::TextFile &f) {
		     rtl::Assign(f, "NONE.TXT");
		     rtl::Reset(f);
	     },
	     2},
	    {"missing directory",
	     [](rtl::TextFile &f) {
		     // A missing directory in the path gives 3, where a missing file in an existing
		     // directory gives 2.
		     rtl::Assign(f, "NODIR\\NONE.TXT");
		     rtl::Reset(f);
	     },
	     3},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		rtl::TextFile f;
		c.step(f);
		// Taking the number also empties the slot; left pending, it would silence the reads and
		// writes of the next cases.
		EXPECT_EQ(rtl::TakeIoError(), c.error);
	}
	// The refused write to the file opened for input must not have changed it.
	EXPECT_EQ(Read("T.TXT"), "a\r\n");
}

TEST_F(RtlTextTest, APendingErrorSilencesReadsAndEndTests)
{
	Write("T.TXT", "one\r\ntwo\r\n");
	rtl::TextFile f;
	rtl::Assign(f, "T.TXT");
	rtl::SetIoError(5);
	rtl::Reset(f); // opening runs regardless
	EXPECT_EQ(f.mode, rtl::FileMode::Input);
	// Starts as "x" to show that a silenced read still empties the variable.
	String255 line = "x";
	rtl::ReadLn(f, line);
	EXPECT_EQ(line.str(), "");
	// True here means a pending error and not the end of the file: once the 5 is taken, Eof is
	// false and "one" is still unread. A loop that stops on Eof has to look at the slot to tell
	// the two apart.
	EXPECT_TRUE(rtl::Eof(f));
	EXPECT_EQ(rtl::TakeIoError(), 5);
	EXPECT_FALSE(rtl::Eof(f));
	rtl::ReadLn(f, line);
	EXPECT_EQ(line.str(), "one") << "the silenced read consumed nothing";

	rtl::SetIoError(101);
	rtl::Close(f); // closing runs regardless and keeps the pending number
	EXPECT_EQ(f.mode, rtl::FileMode::Closed);
	EXPECT_EQ(rtl::TakeIoError(), 101);
}

TEST_F(RtlTextTest, APendingErrorSilencesWrites)
{
	rtl::TextFile f;
	rtl::Assign(f, "OUT.TXT");
	rtl::Rewrite(f);
	// Set after Rewrite, so only the write meets it. The silenced text is dropped and not held
	// back: after the error is taken, "kept" becomes the whole file.
	rtl::SetIoError(2);
	rtl::WriteText(f, "lost");
	EXPECT_EQ(rtl::TakeIoError(), 2);
	rtl::WriteText(f, "kept");
	rtl::Close(f);
	EXPECT_EQ(Read("OUT.TXT"), "kept");
}

} // namespace
