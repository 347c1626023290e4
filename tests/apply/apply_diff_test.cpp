// ApplyDiff in-process over small nodediffs: what the commands write, what they count,
// and which nodediffs fail (the partial new edition is then gone).
#include "apply/applier.h"
#include "platform/rtl.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

const std::string Header =
    ";A Bramblenet Nodelist for Friday, November 29, 2024 -- Day number 334 : 12345";
const std::string OldList = Header + "\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\n\x1A";

std::string Lines(int count, const std::string &text)
{
	std::string s;
	for (int i = 0; i < count; ++i) {
		s += text + "\r\n";
	}
	return s;
}

class ApplyDiffTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		rtl::SetHeapErrorHandler([](std::size_t) { return true; });
		heap_before_ = rtl::HeapInUse();
	}
	void TearDown() override
	{
		EXPECT_EQ(rtl::PendingIoError(), 0) << "an I/O error was left pending";
		EXPECT_EQ(rtl::HeapInUse(), heap_before_) << "a read buffer was not released";
		rtl::HeapRefuseAll(false);
		TempDriveTest::TearDown();
	}
	std::size_t heap_before_ = 0;
};

struct Case {
	const char *what;
	std::string commands; // the nodediff after its first line
	bool ok;
	std::string output; // the new edition when ok
	int nodes_added;
	std::string list = OldList;
	std::string diff_first_line = Header;
};

TEST_F(ApplyDiffTest, CommandsWriteCountAndFail)
{
	const std::string a254(254, 'a'), b255(255, 'b'), c300(300, 'c'), d300(300, 'd');
	const std::string long_list =
	    Header + "\r\n" + a254 + "\r\n" + b255 + "\r\n" + c300 + "\r\n";
	const std::string lf_list = "HDR\nL1\nL2\n";
	const Case cases[] = {
	    {"A3", "A3\r\na\r\nb\r\nc\r\n", true, "a\r\nb\r\nc\r\n", 3},
	    {"A 3", "A 3\r\na\r\nb\r\nc\r\n", true, "a\r\nb\r\nc\r\n", 3},
	    {"A+3", "A+3\r\na\r\nb\r\nc\r\n", true, "a\r\nb\r\nc\r\n", 3},
	    {"A$10 is hexadecimal", "A$10\r\n" + Lines(16, "x"), true, Lines(16, "x"), 16},
	    // Malformed counts do nothing; the lines after them are examined as commands.
	    {"A3X", "A3X\r\nC1\r\nx\r\ny\r\n", true, Header + "\r\n", 0},
	    {"A", "A\r\nC1\r\n", true, Header + "\r\n", 0},
	    {"A0", "A0\r\nC1\r\n", true, Header + "\r\n", 0},
	    {"A-2", "A-2\r\nC1\r\n", true, Header + "\r\n", 0},
	    {"A3 with a trailing space", "A3 \r\nC1\r\n", true, Header + "\r\n", 0},
	    {"counts beyond 32 bits", "C4294967297\r\nA$100000001\r\nC1\r\n", true, Header + "\r\n",
	     0},
	    {"lower case, a space or ; first", "a3\r\nc1\r\nd1\r\n C1\r\n;C1\r\nC1\r\n", true,
	     Header + "\r\n", 0},
	    {"empty lines", "\r\n\r\nC1\r\n\r\n", true, Header + "\r\n", 0},
	    {"D2 C1", "D2\r\nC1\r\n", true, "L2\r\n", -2},
	    {"3 added, 5 dropped", "D5\r\nA3\r\na\r\nb\r\nc\r\n", true, "a\r\nb\r\nc\r\n", -2},
	    {"the whole list, no Ctrl-Z written", "C6\r\n", true,
	     OldList.substr(0, OldList.size() - 1), 0},
	    {"only the first line", "", true, "", 0},
	    {"last line without a line end", "C1\r\nA1\r\nz", true, Header + "\r\nz\r\n", 1},
	    {"NUL bytes are data", std::string("A1\r\nab\0cd\r\n", 11), true,
	     std::string("ab\0cd\r\n", 7), 1},
	    {"Ctrl-Z ends the nodediff",
	     "C1\r\n\x1A"
	     "C1\r\n",
	     true, Header + "\r\n", 0},
	    {"254, 255 and 300 characters", "D1\r\nC3\r\n", true,
	     a254 + "\r\n" + b255 + "\r\n" + c300.substr(0, 255) + "\r\n", -1, long_list},
	    // The rest of a long nodediff line is dropped, never read as a command.
	    {"a 300-character added line", "A1\r\n" + d300.substr(0, 255) + "C1\r\n", true,
	     d300.substr(0, 255) + "\r\n", 1},
	    // Line feeds alone are ordinary characters: the file is one line.
	    {"LF-only nodelist", "C1\r\n", true, lf_list + "\r\n", 0, lf_list, lf_list},
	    {"LF-only nodediff", "", true, "", 0, "HDR\nC1\n\r\nL1\r\n", "HDR\nC1\n"},
	    {"Ctrl-Z in the nodelist", "C2\r\n", true, "HDR\r\nL1\r\n", 0,
	     "HDR\r\nL1\r\n\x1AL2\r\n", "HDR"},
	    // A command that runs out of lines marks a cut-off or corrupt nodediff.
	    {"A block cut short", "C1\r\nA3\r\na\r\n", false, "", 0},
	    {"A block cut short by Ctrl-Z",
	     "A2\r\na\r\n\x1A"
	     "b\r\n",
	     false, "", 0},
	    {"C past the end", "C7\r\n", false, "", 0},
	    {"D past the end", "C6\r\nD1\r\n", false, "", 0},
	    {"C past a Ctrl-Z in the nodelist", "C3\r\n", false, "", 0, "HDR\r\nL1\r\n\x1AL2\r\n",
	     "HDR"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Write("NODELIST.334", c.list);
		Write("NODEDIFF.341", c.diff_first_line + "\r\n" + c.commands);
		Write("NODELIST.341", "an older file of that name is replaced");
		testing::internal::CaptureStderr();
		EXPECT_EQ(ApplyDiff("NODEDIFF.341", "NODELIST.334"), c.ok);
		const std::string console = testing::internal::GetCapturedStderr();
		EXPECT_EQ(console,
		          c.ok ? "Applying NODEDIFF.341 to NODELIST.334... Done!\nNodes added: " +
		                     std::to_string(c.nodes_added) + "\n"
		               : "Applying NODEDIFF.341 to NODELIST.334... Error!\n");
		EXPECT_EQ(OutputName.str(), "NODELIST.341");
		if (c.ok) {
			EXPECT_EQ(Read("NODELIST.341"), c.output);
			EXPECT_EQ(NodesAdded, c.nodes_added);
		} else {
			EXPECT_FALSE(Exists("NODELIST.341"));
		}
		EXPECT_EQ(Read("NODELIST.334"), c.list);
	}
}

TEST_F(ApplyDiffTest, NodesAddedWrapsAt16Bits)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", Header + "\r\nA32768\r\n" + Lines(32768, "n"));
	EXPECT_TRUE(ApplyDiff("NODEDIFF.341", "NODELIST.334"));
	EXPECT_EQ(NodesAdded, -32768);
	EXPECT_EQ(Read("NODELIST.341").size(), 32768u * 3);
}

TEST_F(ApplyDiffTest, RefusalsCreateNothingAndTouchNoInput)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", Header + "\r\nC1\r\n");
	// Out of sequence.
	Write("NODEDIFF.342", Header + "X\r\nC1\r\n");
	EXPECT_FALSE(ApplyDiff("NODEDIFF.342", "NODELIST.334"));
	EXPECT_FALSE(Exists("NODELIST.342"));
	// No numbered nodelist was found for the target: an empty name, never the console.
	EXPECT_FALSE(ApplyDiff("NODEDIFF.341", ""));
	EXPECT_FALSE(Exists(".341"));
	// The new edition would be the nodelist itself: same number, or the same file twice.
	Write("NODEDIFF.334", Header + "\r\nC1\r\n");
	EXPECT_FALSE(ApplyDiff("NODEDIFF.334", "nodelist.334"));
	EXPECT_FALSE(ApplyDiff("NODELIST.334", "NODELIST.334"));
	EXPECT_EQ(Read("NODELIST.334"), OldList);
	// No memory for the read buffers: nothing opened, nothing created, nothing kept.
	rtl::HeapRefuseAll(true);
	EXPECT_FALSE(ApplyDiff("NODEDIFF.341", "NODELIST.334"));
	rtl::HeapRefuseAll(false);
	rtl::HeapRefuseNth(2);
	EXPECT_FALSE(ApplyDiff("NODEDIFF.341", "NODELIST.334"));
	rtl::HeapRefuseNth(0);
	EXPECT_FALSE(Exists("NODELIST.341"));
	// With the buffers it works.
	EXPECT_TRUE(ApplyDiff("NODEDIFF.341", "NODELIST.334"));
	EXPECT_EQ(Read("NODELIST.341"), Header + "\r\n");
}

} // namespace
