// The text console: what lands in video memory, what goes out as plain lines or terminal
// drawing, the screen dump, the silence of a pending error and Ctrl-Break.
#include "platform/crt/crt.h"
#include "platform/machine/machine.h"
#include "platform/rtl/rtl.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Runs each test on a blank screen in light gray on black, with the console's output collected in
// out_. Tests compare video memory and out_ separately, because the two differ on purpose. The
// default binding is plain lines, and a test that wants terminal drawing binds again.
class CrtTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		machine::Video() = {};
		rtl::ResetForTests();
		crt::ResetForTests();
		Bind(false, true);
		crt::TextBackground(crt::Black);
		crt::TextColor(crt::LightGray);
		crt::ClrScr();
		// The clear and colour changes above may already have sent something, and tests compare
		// out_ whole.
		out_.clear();
	}
	void TearDown() override
	{
		rtl::ResetForTests();
		crt::ResetForTests();
	}
	void Bind(bool terminal, bool colour)
	{
		// The sink holds a pointer to this fixture, so it must not be called after the fixture is
		// gone. Pieces are appended, so tests see the joined output and not how it was divided
		// into calls.
		crt::BindOutput([this](std::string_view b) { out_.append(b); }, terminal, colour);
	}
	// Columns and rows count from 1. A row takes 160 bytes, two per cell, with the character first
	// and its attribute next: column 5 of row 3 is at 2 * 160 + 4 * 2 = 328, and its attribute at
	// 329.
	static uint8_t Char(int column, int row)
	{
		return machine::Peek(0xB800,
		                     static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2));
	}
	static uint8_t Attr(int column, int row)
	{
		return machine::Peek(0xB800,
		                     static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2 + 1));
	}
	// Trailing blanks are dropped, so an empty row reads as "" and spaces written at the end of a
	// row do not show.
	static std::string Row(int row)
	{
		std::string s;
		for (int c = 1; c <= 80; ++c) {
			s += static_cast<char>(Char(c, row));
		}
		while (!s.empty() && s.back() == ' ') {
			s.pop_back();
		}
		return s;
	}
	std::string out_;
};

TEST_F(CrtTest, WritesAtTheCursorInTheCurrentColours)
{
	crt::GotoXY(5, 3);
	crt::TextColor(crt::Yellow);
	crt::TextBackground(crt::Blue);
	// The background is the high half and the foreground the low half: blue 1 and yellow 14 make
	// 0x1E.
	EXPECT_EQ(crt::TextAttr(), 0x1E);
	crt::Write("Hi");
	EXPECT_EQ(Char(5, 3), 'H');
	EXPECT_EQ(Char(6, 3), 'i');
	EXPECT_EQ(Attr(5, 3), 0x1E);
	// The cell after the text keeps the attribute of the clear in SetUp; setting colours does not
	// repaint.
	EXPECT_EQ(Attr(7, 3), 0x07);
	EXPECT_EQ(crt::WhereX(), 7);
	EXPECT_EQ(crt::WhereY(), 3);
}

TEST_F(CrtTest, ControlCharactersActAsOnTheDosConsole)
{
	struct Case {
		std::string text;
		std::string row1, row2;
		int x, y;
	};
	const Case cases[] = {
	    {"ab\r\ncd", "ab", "cd", 3, 2},
	    {"ab\ncd", "ab", "  cd", 5, 2},             // a line feed keeps the column
	    {"abc\rX", "Xbc", "", 2, 1},                // a carriage return goes to column 1
	    {"abc\b\bX", "aXc", "", 3, 1},              // backspace moves without erasing
	    {"\bab", "ab", "", 3, 1},                   // not past column 1
	    {"a\ab", "ab", "", 3, 1},                   // the bell takes no cell
	    {std::string("a\tb", 3), "a\tb", "", 4, 1}, // others are shown as glyphs
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// Blanks what the last case left and homes the cursor, on which the expected positions
		// rest. For "abc\b\bX" the cursor goes from column 4 back to 2, X replaces the b, and it
		// ends at 3.
		crt::ClrScr();
		crt::Write(c.text);
		EXPECT_EQ(Row(1), c.row1);
		EXPECT_EQ(Row(2), c.row2);
		EXPECT_EQ(crt::WhereX(), c.x);
		EXPECT_EQ(crt::WhereY(), c.y);
	}
}

TEST_F(CrtTest, WrapsAtColumn80AndScrollsAtTheBottom)
{
	crt::Write(std::string(80, 'a') + "b");
	EXPECT_EQ(Row(1), std::string(80, 'a'));
	EXPECT_EQ(Row(2), "b");
	EXPECT_EQ(crt::WhereX(), 2);
	EXPECT_EQ(crt::WhereY(), 2);

	crt::ClrScr();
	for (int i = 1; i <= 25; ++i) {
		crt::Write("line " + std::to_string(i));
		if (i < 25) {
			crt::WriteLn();
		}
	}
	EXPECT_EQ(Row(25), "line 25");
	crt::TextBackground(crt::Red);
	crt::WriteLn();
	EXPECT_EQ(Row(1), "line 2");
	EXPECT_EQ(Row(24), "line 25");
	EXPECT_EQ(Row(25), "");
	// Red 4 over light gray 7 gives 0x47, on the new row only; the rows that moved up keep their
	// attributes.
	EXPECT_EQ(Attr(1, 25), 0x47) << "the new line is blank in the current colours";
	EXPECT_EQ(Attr(1, 24), 0x07);
	EXPECT_EQ(crt::WhereY(), 25);

	// Writing the last cell of the screen scrolls at once.
	crt::GotoXY(80, 25);
	crt::Write("z");
	// The z was written on row 25 and has moved up with the scroll.
	EXPECT_EQ(Char(80, 24), 'z');
	EXPECT_EQ(crt::WhereX(), 1);
	EXPECT_EQ(crt::WhereY(), 25);
}

TEST_F(CrtTest, ClearFillsWithTheCurrentColoursAndHomesTheCursor)
{
	crt::Write("junk");
	crt::TextBackground(crt::Blue);
	crt::TextColor(crt::White);
	crt::ClrScr();
	EXPECT_EQ(crt::WhereX(), 1);
	EXPECT_EQ(crt::WhereY(), 1);
	for (int row : {1, 13, 25}) {
		for (int col : {1, 40, 80}) {
			EXPECT_EQ(Char(col, row), ' ');
			EXPECT_EQ(Attr(col, row), 0x1F);
		}
	}
}

// A bad coordinate voids the whole call: the valid row 3 in the first two calls is not taken, and
// nothing is clamped to the edge.
TEST_F(CrtTest, GotoOutsideTheScreenIsIgnored)
{
	crt::GotoXY(10, 5);
	crt::GotoXY(0, 3);
	crt::GotoXY(81, 3);
	crt::GotoXY(3, 26);
	EXPECT_EQ(crt::WhereX(), 10);
	EXPECT_EQ(crt::WhereY(), 5);
}

TEST_F(CrtTest, TheScreenFollowsTheVideoMode)
{
	// Mode 7 is monochrome text, whose video memory is at segment B000 instead of B800.
	machine::Video() = {machine::Adapter::Mda, 7};
	crt::ClrScr();
	crt::Write("M");
	EXPECT_EQ(machine::Peek(0xB000, 0), 'M');
	EXPECT_EQ(machine::Peek(0xB000, 1), 0x07);
	// TearDown does not restore the video mode, so the test does it for whatever runs next.
	machine::Video() = {};
}

TEST_F(CrtTest, PlainLinesCarryTheTextOnly)
{
	crt::Write("Applying X... ");
	crt::TextColor(crt::LightRed);
	crt::WriteLn("Done!");
	crt::WriteLn();
	crt::Write(std::string("\xC4\x82", 2));
	crt::WriteNumber(-12);
	crt::WriteLn();
	machine::Poke(0xB800, 0, 'D'); // direct video writes are not part of the text
	crt::Flush();
	// The screen wraps after 80 columns, but the plain output must carry all 85 letters without a
	// line break.
	crt::Write(std::string(85, 'w'));
	EXPECT_EQ(out_, "Applying X... Done!\n\n\u2500\u00E9-12\n" + std::string(85, 'w'));
	EXPECT_EQ(out_.find('\x1b'), std::string::npos);
}

TEST_F(CrtTest, ControlBytesNeverReachTheOutputRaw)
{
	// The length is given so that the final NUL is part of the text. Escape comes out as its code
	// page 437 glyph, an arrow, and NUL as a space, so the text cannot clear a terminal.
	crt::Write(std::string("a\x1b[2Jb\x00", 7));
	EXPECT_EQ(out_, "a\u2190[2Jb ");
}

TEST_F(CrtTest, TerminalGetsColoursClearAndText)
{
	Bind(true, true);
	crt::TextBackground(crt::Blue);
	crt::TextColor(crt::White);
	crt::ClrScr();
	// PC colours are renumbered for the terminal: blue is 1 on the PC but 4 there, hence 44, and
	// bright foregrounds start at 90. The clear comes after the colours, so it fills with them.
	EXPECT_EQ(out_, "\x1b[0;97;44m\x1b[2J\x1b[H");
	out_.clear();
	crt::TextColor(crt::LightRed);
	crt::TextBackground(crt::Black);
	crt::WriteLn("Err");
	// Setting two colours sends nothing by itself; one escape with both goes out just before the
	// next text.
	EXPECT_EQ(out_, "\x1b[0;91;40mErr\r\n");
	out_.clear();
	crt::TextColor(crt::LightGray);
	crt::Write("\xB3");
	EXPECT_EQ(out_, "\x1b[0;37;40m\u2502");
}

TEST_F(CrtTest, NoColorLeavesOutTheColourEscapes)
{
	Bind(true, false);
	crt::TextColor(crt::LightRed);
	crt::ClrScr();
	crt::WriteLn("Err");
	// Offset 2 is column 2 of row 1, the first "r" of "Err". The flush moves there, draws, and
	// returns to the cursor's place at the start of row 2.
	machine::Poke(0xB800, 2, 'X');
	crt::Flush();
	EXPECT_EQ(out_, "\x1b[2J\x1b[HErr\r\n\x1b[1;2HX\x1b[2;1H");
	EXPECT_EQ(out_.find("m"), std::string::npos);
}

TEST_F(CrtTest, FlushDrawsDirectWritesAtTheirPlaceUntilTheConsoleScrolls)
{
	Bind(true, true);
	crt::ClrScr();
	crt::GotoXY(1, 7);
	out_.clear();
	machine::Poke(0xB800, 160 + 4, 'T'); // row 2, column 3
	machine::Poke(0xB800, 160 + 5, 0x1F);
	machine::Poke(0xB800, 160 + 8, 'V'); // row 2, column 5
	machine::Poke(0xB800, 160 + 9, 0x1F);
	crt::Flush();
	// Column 4 lies unchanged between the two letters and is drawn again in its own colours, which
	// saves a second cursor move. The last escape puts the cursor back where the program left it.
	EXPECT_EQ(out_, "\x1b[2;3H\x1b[0;97;44mT\x1b[0;37;40m \x1b[0;97;44mV\x1b[7;1H");
	out_.clear();
	crt::Flush();
	EXPECT_EQ(out_, "") << "nothing changed since";

	// From row 7, 18 line ends reach row 25 and the last two scroll.
	for (int i = 0; i < 20; ++i) {
		crt::WriteLn("x");
	}
	out_.clear();
	machine::Poke(0xB800, 0, 'Q');
	crt::Flush();
	EXPECT_EQ(out_, "") << "after a scroll the terminal's rows are no longer the screen's";
	EXPECT_EQ(machine::Peek(0xB800, 0), 'Q');

	crt::ClrScr();
	out_.clear();
	machine::Poke(0xB800, 0, 'R');
	crt::Flush();
	// No colour escape is expected, as the clear has already set light gray on black, the
	// attribute the poked cell still has.
	EXPECT_EQ(out_, "\x1b[1;1HR\x1b[1;1H") << "a clear starts over";
}

TEST_F(CrtTest, ALineFeedAloneKeepsTheColumnOnATerminal)
{
	Bind(true, false);
	crt::Write("ab\ncd");
	// A terminal may return to column 1 on a line feed or keep its column. The carriage return
	// makes the start certain, and moving 2 to the right then restores column 3.
	EXPECT_EQ(out_, "ab\n\r\x1b[2Ccd");
}

TEST_F(CrtTest, DumpShowsCharactersAttributesAndCursor)
{
	crt::TextBackground(crt::Blue);
	crt::TextColor(crt::LightCyan);
	// The literal is split after 0xDA because the "A" would be read as another digit of the
	// escape.
	crt::Write(std::string("\xDA"
	                       "A\x01",
	                       3));
	const std::string dump = crt::ScreenDumpText();
	std::istringstream in(dump);
	std::string line;
	std::vector<std::string> lines;
	while (std::getline(in, line)) {
		lines.push_back(line);
	}
	// 25 rows of text, 25 rows of attributes and the cursor line make 51. Text rows keep their
	// trailing blanks, and attributes take two hexadecimal digits per cell, 160 to a row.
	ASSERT_EQ(lines.size(), 51u);
	EXPECT_EQ(lines[0], "\u250C"
	                    "A\u263A" +
	                        std::string(77, ' '));
	EXPECT_EQ(lines[1], std::string(80, ' '));
	std::string attrs = "1B1B1B";
	for (int i = 0; i < 77; ++i) {
		attrs += "07";
	}
	EXPECT_EQ(lines[25], attrs);
	EXPECT_EQ(lines[26].size(), 160u);
	EXPECT_EQ(lines[50], "cursor 4 1");
	EXPECT_EQ(dump.back(), '\n');
}

// Output under a pending error is dropped, not held back: once the error is taken, only the new
// text appears, at column 1. TakeIoError both returns the error and clears it.
TEST_F(CrtTest, PendingErrorSilencesConsoleOutput)
{
	rtl::SetIoError(2);
	crt::WriteLn("hidden");
	crt::WriteNumber(5);
	EXPECT_EQ(Row(1), "");
	EXPECT_EQ(out_, "");
	EXPECT_EQ(crt::WhereX(), 1);
	EXPECT_EQ(rtl::TakeIoError(), 2);
	crt::Write("shown");
	EXPECT_EQ(Row(1), "shown");
	EXPECT_EQ(out_, "shown");
}

TEST_F(CrtTest, BreakWritesCaretCAndEndsWith255)
{
	const std::string dump = ::testing::TempDir() + "/crt_break_dump.txt";
	// A dump left by an earlier run could otherwise satisfy the checks below.
	std::remove(dump.c_str());
	// The block runs in a child process, so the environment change and the exit do not reach this
	// one. The pattern is matched against the child's standard error, and exit code 3 would mean
	// that the break did not end the program.
	EXPECT_EXIT(
	    {
		    setenv("KORVEL_SCREEN_DUMP", dump.c_str(), 1);
		    crt::Init();
		    crt::Write("before ");
		    crt::RequestBreak();
		    crt::Write("never");
		    std::_Exit(3);
	    },
	    ::testing::ExitedWithCode(255), "^before \\^C\n$");
	std::ifstream in(dump);
	std::string first;
	std::getline(in, first);
	EXPECT_EQ(first.substr(0, 9), "before ^C");
	std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// The "^C" is followed by a line end, so the dump has the cursor in column 1 of row 2.
	EXPECT_NE(rest.find("cursor 1 2\n"), std::string::npos);
	std::remove(dump.c_str());
}

// While held, a requested break lets the line go out complete, so "^C" stands on a line of its
// own. The break then takes effect by the first write after the release at the latest.
TEST_F(CrtTest, AHeldBreakWaitsForTheRelease)
{
	EXPECT_EXIT(
	    {
		    crt::Init();
		    crt::HoldBreak();
		    crt::RequestBreak();
		    crt::WriteLn("still written");
		    crt::ReleaseBreak();
		    crt::Write("never");
		    std::_Exit(3);
	    },
	    ::testing::ExitedWithCode(255), "^still written\n\\^C\n$");
}

TEST_F(CrtTest, ARelativeDumpPathNamesAFileOfTheStartDirectory)
{
	const std::string dir = ::testing::TempDir() + "/crt_dump_dir";
	const std::string sub = dir + "/sub";
	::mkdir(dir.c_str(), 0777);
	::mkdir(sub.c_str(), 0777);
	std::remove((dir + "/dump.txt").c_str());
	// The dump must land in the directory current at crt::Init, although the child has moved to
	// the subdirectory when it ends. The path must therefore be fixed before the second change of
	// directory and not when the dump is written.
	EXPECT_EXIT(
	    {
		    setenv("KORVEL_SCREEN_DUMP", "dump.txt", 1);
		    if (::chdir(dir.c_str()) != 0) {
			    std::_Exit(3);
		    }
		    crt::Init();
		    crt::Write("shown");
		    // The host's current directory follows the program's changes of directory.
		    if (::chdir(sub.c_str()) != 0) {
			    std::_Exit(4);
		    }
		    rtl::Terminate(0);
	    },
	    ::testing::ExitedWithCode(0), "");
	std::ifstream in(dir + "/dump.txt");
	std::string first;
	std::getline(in, first);
	EXPECT_EQ(first.substr(0, 5), "shown");
	std::remove((dir + "/dump.txt").c_str());
	// Present only if the dump followed the change of directory; left there, it would keep both
	// directories from being removed.
	std::remove((sub + "/dump.txt").c_str());
	::rmdir(sub.c_str());
	::rmdir(dir.c_str());
}

TEST_F(CrtTest, Cp437CoversTheWholeTable)
{
	EXPECT_EQ(crt::Cp437ToUtf8(0x00), " ");
	EXPECT_EQ(crt::Cp437ToUtf8('A'), "A");
	EXPECT_EQ(crt::Cp437ToUtf8(0x03), "\u2665");
	EXPECT_EQ(crt::Cp437ToUtf8(0x7F), "\u2302");
	EXPECT_EQ(crt::Cp437ToUtf8(0x80), "\u00C7");
	EXPECT_EQ(crt::Cp437ToUtf8(0xB0), "\u2591");
	EXPECT_EQ(crt::Cp437ToUtf8(0xE1), "\u00DF");
	EXPECT_EQ(crt::Cp437ToUtf8(0xFF), "\u00A0");
	// Only NUL and the space itself may come out as a plain space, so a byte without a glyph is
	// reported by its number. 0xFF passes because a no-break space is a different character.
	for (int c = 1; c < 256; ++c) {
		if (c != ' ') {
			EXPECT_NE(crt::Cp437ToUtf8(static_cast<uint8_t>(c)), " ") << c;
		}
	}
}

} // namespace
