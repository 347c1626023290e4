// The new edition's name, the sequence check and the refusal of an output that would
// overwrite an input.
#include "apply/applier.h"
#include "platform/rtl.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace
{

TEST(MakeOutputName, TakesTheListsBaseAndTheDiffsExtension)
{
	struct Case {
		const char *diff;
		const char *list;
		const char *output;
	};
	const Case cases[] = {
	    {"NODEDIFF.341", "NODELIST.334", "NODELIST.341"},
	    {"C:\\IN\\NODEDIFF.341", "C:\\FIDO\\NL\\NODELIST.334", "C:\\FIDO\\NL\\NODELIST.341"},
	    // The first "." of the whole text decides, directories included.
	    {"NODEDIFF.341", "C:\\FIDO.NET\\NODELIST.334", "C:\\FIDO.341"},
	    {"NODEDIFF.341", "NODELIST", "NODELIST.341"},
	    {"NODEDIFF", "NODELIST.334", "NODELIST.NODEDIFF"},
	    {"C:\\IN.X\\NODEDIFF.341", "NODELIST.334", "NODELIST.X\\NODEDIFF.341"},
	};
	for (const Case &c : cases) {
		MakeOutputName(c.diff, c.list);
		EXPECT_EQ(OutputName.str(), c.output) << c.diff << " + " << c.list;
	}
	// Cut at 255 characters without a message.
	const std::string diff = "D." + std::string(200, '9');
	const std::string list = std::string(100, 'L') + ".1";
	MakeOutputName(String255(diff), String255(list));
	EXPECT_EQ(OutputName.str(), std::string(100, 'L') + "." + std::string(154, '9'));
}

class SequenceTest : public testsupport::TempDriveTest
{
};

TEST_F(SequenceTest, FirstLinesMustBeEqualByteForByte)
{
	const std::string header = ";A Bramblenet Nodelist for Friday, November 29, 2024 -- Day "
	                           "number 334 : 02415";
	Write("NODELIST.334", header + "\r\n,1,A\r\n\x1A");
	struct Case {
		std::string diff_first_line;
		bool in_sequence;
	};
	std::string one_char = header;
	one_char.back() = '6';
	std::string lower = header;
	lower[3] = 'b';
	const Case cases[] = {
	    {header, true}, {one_char, false}, {lower, false}, {header + " ", false}, {"", false},
	};
	for (const Case &c : cases) {
		Write("NODEDIFF.341", c.diff_first_line + "\r\nC1\r\n");
		EXPECT_EQ(CheckSequence("NODEDIFF.341", "NODELIST.334", IoPolicy::Stop),
		          c.in_sequence)
		    << c.diff_first_line;
	}
	// Only the first 255 characters of a longer first line take part.
	Write("NODELIST.334", std::string(255, 'x') + "1\r\n");
	Write("NODEDIFF.341", std::string(255, 'x') + "2\r\n");
	EXPECT_TRUE(CheckSequence("NODEDIFF.341", "NODELIST.334", IoPolicy::Stop));
}

TEST_F(SequenceTest, AnUnreadableFileCountsAsAnEmptyLineAndLeavesTheErrorPending)
{
	Write("NODELIST.334", "\r\nrest\r\n");
	Write("NODEDIFF.341", "\r\nC1\r\n");
	EXPECT_TRUE(CheckSequence("NODEDIFF.341", "MISSING.334", IoPolicy::LeavePending));
	EXPECT_NE(rtl::TakeIoError(), 0);
	EXPECT_TRUE(CheckSequence("", "NODELIST.334", IoPolicy::LeavePending));
	EXPECT_NE(rtl::TakeIoError(), 0);
}

TEST_F(SequenceTest, OutputNamingAnInputIsRecognisedInAnySpelling)
{
	Write("NODELIST.334", "x");
	Write("nodelist.341", "x");
	Write("FIDO/NODEDIFF.341", "x");
	struct Case {
		const char *diff;
		const char *list;
		bool overwrites;
	};
	const Case cases[] = {
	    {"NODELIST.334", "NODELIST.334", true},     // the same file given twice
	    {"NODEDIFF.334", "NODELIST.334", true},     // the diff's number is the list's
	    {"NODEDIFF.334", "nodelist.334", true},     // other letter case
	    {"C:\\NODELIST.341", "NODELIST.334", true}, // the diff itself, another path to it
	    {"FIDO\\NODEDIFF.341", "NODELIST.334", false},
	    {"NODEDIFF.335", "NODELIST.334", false}, // a new name
	};
	for (const Case &c : cases) {
		MakeOutputName(c.diff, c.list);
		EXPECT_EQ(OutputOverwritesInput(c.diff, c.list), c.overwrites)
		    << c.diff << " + " << c.list << " -> " << OutputName.str();
	}
}

} // namespace
