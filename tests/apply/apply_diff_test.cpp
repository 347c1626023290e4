// ApplyDiff in-process over small nodediffs: what the commands write, what they count,
// and which nodediffs fail (the partial new edition is then gone).
#include "apply/applier.h"
#include "apply/edition.h"
#include "fileutil/copy.h"
#include "platform/machine/settings.h"
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// The commands' cases state no checksum in their first lines: their editions are applied
// unverified, with the grey line that says so.
const std::string Header = ";A Bramblenet Nodelist for Friday, November 29, 2024 -- Day number 334";
const std::string Unverified =
    "  NODELIST.341 states no checksum in its first line: not verified\n";
const std::string OldList = Header + "\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\n\x1A";
const std::string H = Header + "\r\n"; // an old edition of one line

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
	std::string list = H;
	std::string diff_first_line = Header;
};

TEST_F(ApplyDiffTest, CommandsWriteCountAndFail)
{
	const std::string a254(254, 'a'), b255(255, 'b'), c300(300, 'c'), d300(300, 'd');
	const std::string long_list =
	    Header + "\r\n" + a254 + "\r\n" + b255 + "\r\n" + c300 + "\r\n";
	const std::string lf_list = "HDR\nL1\nL2\n";
	const Case cases[] = {
	    {"A3", "C1\r\nA3\r\na\r\nb\r\nc\r\n", true, H + "a\r\nb\r\nc\r\n", 3},
	    {"A 3", "C1\r\nA 3\r\na\r\nb\r\nc\r\n", true, H + "a\r\nb\r\nc\r\n", 3},
	    {"A+3", "C1\r\nA+3\r\na\r\nb\r\nc\r\n", true, H + "a\r\nb\r\nc\r\n", 3},
	    {"A$10 is hexadecimal", "C1\r\nA$10\r\n" + Lines(16, "x"), true, H + Lines(16, "x"),
	     16},
	    // Malformed counts do nothing; the lines after them are examined as commands.
	    {"A3X", "A3X\r\nC1\r\nx\r\ny\r\n", true, H, 0},
	    {"A", "A\r\nC1\r\n", true, H, 0},
	    {"A0", "A0\r\nC1\r\n", true, H, 0},
	    {"A-2", "A-2\r\nC1\r\n", true, H, 0},
	    {"A3 with a trailing space", "A3 \r\nC1\r\n", true, H, 0},
	    {"counts beyond 32 bits", "C4294967297\r\nA$100000001\r\nC1\r\n", true, H, 0},
	    {"lower case, a space or ; first", "a3\r\nc1\r\nd1\r\n C1\r\n;C1\r\nC1\r\n", true, H,
	     0},
	    {"empty lines", "\r\n\r\nC1\r\n\r\n", true, H, 0},
	    {"D2 C1", "D2\r\nC1\r\nD3\r\n", true, "L2\r\n", -5, OldList},
	    {"3 added, 5 dropped", "C1\r\nD5\r\nA3\r\na\r\nb\r\nc\r\n", true, H + "a\r\nb\r\nc\r\n",
	     -2, OldList},
	    {"the whole list, no Ctrl-Z written", "C6\r\n", true,
	     OldList.substr(0, OldList.size() - 1), 0, OldList},
	    {"last line without a line end", "C1\r\nA1\r\nz", true, H + "z\r\n", 1},
	    {"NUL bytes are data", std::string("C1\r\nA1\r\nab\0cd\r\n", 15), true,
	     H + std::string("ab\0cd\r\n", 7), 1},
	    {"Ctrl-Z ends the nodediff",
	     "C1\r\n\x1A"
	     "C1\r\n",
	     true, H, 0},
	    {"254, 255 and 300 characters", "D1\r\nC3\r\n", true,
	     a254 + "\r\n" + b255 + "\r\n" + c300.substr(0, 255) + "\r\n", -1, long_list},
	    // The rest of a long nodediff line is dropped, never read as a command.
	    {"a 300-character added line", "C1\r\nA1\r\n" + d300.substr(0, 255) + "C1\r\n", true,
	     H + d300.substr(0, 255) + "\r\n", 1},
	    // Line feeds alone are ordinary characters: the file is one line.
	    {"LF-only nodelist", "C1\r\n", true, lf_list + "\r\n", 0, lf_list, lf_list},
	    {"LF-only nodediff", "C2\r\n", true, "HDR\nC1\n\r\nL1\r\n", 0, "HDR\nC1\n\r\nL1\r\n",
	     "HDR\nC1\n"},
	    {"Ctrl-Z in the nodelist", "C2\r\n", true, "HDR\r\nL1\r\n", 0,
	     "HDR\r\nL1\r\n\x1AL2\r\n", "HDR"},
	    // A command that runs out of lines marks a cut-off or corrupt nodediff.
	    {"A block cut short", "C1\r\nA3\r\na\r\n", false, "", 0},
	    {"A block cut short by Ctrl-Z",
	     "C1\r\nA2\r\na\r\n\x1A"
	     "b\r\n",
	     false, "", 0},
	    {"C past the end", "C7\r\n", false, "", 0, OldList},
	    {"D past the end", "C6\r\nD1\r\n", false, "", 0, OldList},
	    {"C past a Ctrl-Z in the nodelist", "C3\r\n", false, "", 0, "HDR\r\nL1\r\n\x1AL2\r\n",
	     "HDR"},
	    // A nodediff that stops short leaves lines of the old edition that no command
	    // reached.
	    {"only the first line", "", false, "", 0},
	    {"the last command lost", "C1\r\n", false, "", 0, OldList},
	    {"a count with a blank after it", "C6 \r\n", false, "", 0, OldList},
	    {"a lower-case command", "c6\r\n", false, "", 0, OldList},
	    {"Ctrl-Z before the last command",
	     "C3\r\n\x1A"
	     "C3\r\n",
	     false, "", 0, OldList},
	    {"cut in the middle of a command line", "C3\r\nC", false, "", 0, OldList},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Write("NODELIST.334", c.list);
		Write("NODEDIFF.341", c.diff_first_line + "\r\n" + c.commands);
		const std::string older =
		    "an older file of that name, replaced only by a whole edition";
		Write("NODELIST.341", older);
		testing::internal::CaptureStderr();
		EXPECT_EQ(ApplyDiff("NODEDIFF.341", "NODELIST.334"), c.ok);
		const std::string console = testing::internal::GetCapturedStderr();
		EXPECT_EQ(console, c.ok ? "Applying NODEDIFF.341 to NODELIST.334... Done!\n" +
		                              Unverified +
		                              "Nodes added: " + std::to_string(c.nodes_added) + "\n"
		                        : "Applying NODEDIFF.341 to NODELIST.334... Error!\n");
		EXPECT_EQ(OutputName.str(), "NODELIST.341");
		if (c.ok) {
			EXPECT_EQ(Read("NODELIST.341"), c.output);
			EXPECT_EQ(NodesAdded, c.nodes_added);
		} else {
			EXPECT_EQ(Read("NODELIST.341"), older);
		}
		EXPECT_EQ(Read("NODELIST.334"), c.list);
		EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334 NODELIST.341");
	}
}

TEST_F(ApplyDiffTest, NodesAddedWrapsAt16Bits)
{
	Write("NODELIST.334", H);
	Write("NODEDIFF.341", Header + "\r\nC1\r\nA32768\r\n" + Lines(32768, "n"));
	EXPECT_TRUE(ApplyDiff("NODEDIFF.341", "NODELIST.334"));
	EXPECT_EQ(NodesAdded, -32768);
	EXPECT_EQ(Read("NODELIST.341").size(), H.size() + 32768u * 3);
}

TEST_F(ApplyDiffTest, RefusalsCreateNothingAndTouchNoInput)
{
	Write("NODELIST.334", H);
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
	EXPECT_EQ(Read("NODELIST.334"), H);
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

namespace
{

// An input the command loop cannot open stops the program with the run-time error report
// (exit code = the error number) at the end of the first loop step; no empty new edition
// is created to be left behind.
TEST_F(ApplyDiffTest, AnInputThatCannotBeOpenedLeavesNoNewEdition)
{
	Write("NODEDIFF.341", Header + "\r\nC1\r\n");
	MakeOutputName("NODEDIFF.341", "MISSING.334");
	EXPECT_EXIT(ApplyCommands("NODEDIFF.341", "MISSING.334", IoPolicy::LeavePending),
	            testing::ExitedWithCode(2), "");
	EXPECT_FALSE(Exists("MISSING.341"));
	Write("NODELIST.334", OldList);
	MakeOutputName("NOTHERE.341", "NODELIST.334");
	EXPECT_EXIT(ApplyCommands("NOTHERE.341", "NODELIST.334", IoPolicy::LeavePending),
	            testing::ExitedWithCode(2), "");
	EXPECT_FALSE(Exists("NODELIST.341"));
	// The automatic mode fails that application alone and goes on, nothing left pending;
	// so it does with a FIFO (no file: refused at once, never waited on), and with one
	// where the new edition would go.
	ASSERT_EQ(::mkfifo(Host("FIFO.334").c_str(), 0644), 0);
	ASSERT_EQ(::mkfifo(Host("NODELIST.341").c_str(), 0644), 0);
	const std::pair<const char *, const char *> cases[] = {
	    {"NODEDIFF.341", "MISSING.334"},
	    {"NODEDIFF.341", "FIFO.334"},
	    {"NOTHERE.341", "NODELIST.334"},
	    {"NODEDIFF.341", "NODELIST.334"},
	};
	for (const auto &[diff, list] : cases) {
		EXPECT_FALSE(ApplyDiff(diff, list)) << diff << " " << list;
		EXPECT_EQ(rtl::PendingIoError(), 0) << diff << " " << list;
	}
	EXPECT_FALSE(Exists("MISSING.341"));
	EXPECT_FALSE(Exists("FIFO.341"));
	EXPECT_EQ(Read("NODELIST.334"), OldList);
}

// A failure that stops the program with the run-time error report halfway through the
// new edition (the command line's read error, a Ctrl-Break) leaves no temporary file of it
// behind.
TEST_F(ApplyDiffTest, AProgramEndedHalfwayLeavesNoTemporaryEdition)
{
	// One read of the old edition, two of the nodediff: the second fails between commands.
	const int lines = 40000;
	Write("NODELIST.334", H + Lines(lines - 1, "x"));
	Write("NODEDIFF.341", Header + "\r\n" + Lines(lines, "C1"));
	MakeOutputName("NODEDIFF.341", "NODELIST.334");
	EXPECT_EXIT(
	    {
		    machine::FailCall(machine::Call::Read, 3, 30);
		    ApplyCommands("NODEDIFF.341", "NODELIST.334", IoPolicy::LeavePending);
		    std::exit(0);
	    },
	    testing::ExitedWithCode(30), "");
	EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334");
}

} // namespace

namespace
{

// The dry run a checker uses: the same application with nothing created, renamed or
// deleted, the new edition only checksummed.
TEST_F(ApplyDiffTest, ADryRunWritesNothingAndChecksumsTheNewEdition)
{
	const std::string diff = Header + "\r\nC1\r\nD1\r\nA2\r\n,9,Nine\r\n,10,Ten\r\nC4\r\n";
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", diff);
	EditionMode = EditionTarget::Checksum;
	EXPECT_EQ(MakeOutputName("NODEDIFF.341", "NODELIST.334"), OutputNameCheck::Usable);
	EXPECT_EQ(ApplyCommands("NODEDIFF.341", "NODELIST.334", IoPolicy::Stop),
	          ApplyOutcome::Done);
	EditionMode = EditionTarget::File;
	EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334");
	const std::string want = H + ",9,Nine\r\n,10,Ten\r\nL2\r\nL3\r\nL4\r\nL5\r\n";
	EXPECT_EQ(EditionBytes, want.size());
	EXPECT_EQ(EditionCrc,
	          ~UpdateCrc32ByTable(0xFFFFFFFFu, reinterpret_cast<const uint8_t *>(want.data()),
	                              want.size()));
	// The real run writes exactly those bytes.
	EXPECT_TRUE(ApplyDiff("NODEDIFF.341", "NODELIST.334"));
	EXPECT_EQ(Read("NODELIST.341"), want);
}

} // namespace
