// The new edition's name, the sequence check and the refusal of an output that would
// overwrite an input.
#include "apply/applier.h"
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace
{

TEST(MakeOutputName, TakesTheListsBaseAndTheDiffsExtensionFromFileNamesOnly)
{
	struct Case {
		const char *diff;
		const char *list;
		OutputNameCheck check;
		const char *output;
	};
	const std::string long_dir = "C:\\" + std::string(239, 'D') + "\\";
	const std::string fits = long_dir + "NL.334";           // 249 characters
	const std::string too_long = long_dir + "NODELIST.334"; // 255 characters
	const std::string past = long_dir + "NODELISTX.334";    // 256 characters
	const Case cases[] = {
	    {"NODEDIFF.341", "NODELIST.334", OutputNameCheck::Usable, "NODELIST.341"},
	    {"C:\\IN\\NODEDIFF.341", "C:\\FIDO\\NL\\NODELIST.334", OutputNameCheck::Usable,
	     "C:\\FIDO\\NL\\NODELIST.341"},
	    // Dots in directory names are no extensions.
	    {"NODEDIFF.341", "C:\\FIDO.NET\\NODELIST.334", OutputNameCheck::Usable,
	     "C:\\FIDO.NET\\NODELIST.341"},
	    {"C:\\IN.BOX\\NODEDIFF.042", "NODELIST.035", OutputNameCheck::Usable, "NODELIST.042"},
	    {"NODEDIFF.042", "..\\NL\\NODELIST.035", OutputNameCheck::Usable,
	     "..\\NL\\NODELIST.042"},
	    {"../IN/NODEDIFF.042", "/SRV/FIDO.NET/NL/NODELIST.035", OutputNameCheck::Usable,
	     "/SRV/FIDO.NET/NL/NODELIST.042"},
	    {"NODEDIFF.042", "C:NODELIST.035", OutputNameCheck::Usable, "C:NODELIST.042"},
	    {"NODEDIFF.341", "NODELIST", OutputNameCheck::Usable, "NODELIST.341"},
	// Unusable names are refused, never cut or made hidden.
	    {"NODEDIFF.341", "C:\\FIDO\\.334", OutputNameCheck::EmptyBase, ""},
	    {"NODEDIFF.341", "C:\\FIDO\\", OutputNameCheck::EmptyBase, ""},
	    {"NODEDIFF.341", fits.c_str(), OutputNameCheck::Usable, ""},
	    {"NODEDIFF.341", too_long.c_str(), OutputNameCheck::Usable, ""},
	    {"NODEDIFF.341", past.c_str(), OutputNameCheck::TooLong, ""},
	    // No three-digit extension, and no nodediff to read the day from: the extension as
	    // it is, for the open to fail with its own error.
	    {"NODEDIFF", "NODELIST.334", OutputNameCheck::Usable, "NODELIST.NODEDIFF"},
	    {"ARCHIVE.TAR.Z", "NODELIST.334", OutputNameCheck::Usable, "NODELIST.TAR.Z"},
	    {"NODEDIFF.3410", past.c_str(), OutputNameCheck::TooLong, ""},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(MakeOutputName(c.diff, c.list), c.check) << c.diff << " + " << c.list;
		if (*c.output != '\0' || c.check != OutputNameCheck::Usable) {
			EXPECT_EQ(OutputName.str(), c.output) << c.diff << " + " << c.list;
		}
	}
}

class EditionNumberTest : public testsupport::TempDriveTest
{
};

// Othernets' nodediffs have extensions that are no edition numbers: the day number the
// new edition's first line states names it, in three digits, whatever the directory.
TEST_F(EditionNumberTest, ANameWithoutThreeDigitsTakesTheNewFirstLinesDayNumber)
{
	const std::string old_line = ";A tqwnet Nodelist for Friday, December 2, 2022 -- Day number 336 : 01234";
	const std::string new_line = ";A tqwnet Nodelist for Friday, December 9, 2022 -- Day number 343 : 04321";
	const std::string dayless = ";A tqwnet Nodelist for Friday, December 9, 2022 : 04321";
	const std::string early = ";A tqwnet Nodelist for Friday, January 6, 2023 -- Day number 6 : 04321";
	struct Case {
		const char *diff;
		std::string given; // the first line the nodediff gives its edition
		const char *list;
		OutputNameCheck check;
		const char *output;
	};
	const Case cases[] = {
	    {"TQWNET.D43", new_line, "TQWNET.336", OutputNameCheck::Usable, "TQWNET.343"},
	    {"IN\\FSXDIFF.A43", new_line, "C:\\NL\\NODELIST.336", OutputNameCheck::Usable,
	     "C:\\NL\\NODELIST.343"},
	    {"TQWNET.D06", early, "TQWNET.336", OutputNameCheck::Usable, "TQWNET.006"},
	    {"NODEDIFF", new_line, "NODELIST.336", OutputNameCheck::Usable, "NODELIST.343"},
	    // A three-digit extension keeps its own number, whatever the first line says.
	    {"NODEDIFF.350", new_line, "NODELIST.336", OutputNameCheck::Usable, "NODELIST.350"},
	    {"TQWNET.D43", dayless, "TQWNET.336", OutputNameCheck::NoDayNumber, ""},
	};
	for (const Case &c : cases) {
		std::string path = c.diff;
		for (char &ch : path) {
			ch = ch == '\\' ? '/' : ch;
		}
		Write(path, old_line + "\r\nD1\r\nA1\r\n" + c.given + "\r\nC5\r\n");
		EXPECT_EQ(MakeOutputName(c.diff, c.list), c.check) << c.diff;
		EXPECT_EQ(OutputName.str(), c.output) << c.diff;
	}
}

class SequenceTest : public testsupport::TempDriveTest
{
};

TEST_F(SequenceTest, FirstLinesMustBeEqualByteForByte)
{
	const std::string header = ";A Bramblenet Nodelist for Friday, November 29, 2024 -- Day "
	                           "number 334 : 02415";
	// The list stays the same for the whole loop and only the diff is rewritten. What follows the
	// first line differs between the two files, so a true result also shows that the rest takes no
	// part.
	Write("NODELIST.334", header + "\r\n,1,A\r\n\x1A");
	struct Case {
		std::string diff_first_line;
		bool in_sequence;
	};
	std::string one_char = header;
	one_char.back() = '6';
	std::string lower = header;
	lower[3] = 'b';
	// The false rows differ in the last digit, in the case of one letter, by a trailing space and
	// by being empty, so neither trimming nor case folding may slip into the comparison.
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
	// Both files begin with an empty line, so a file that cannot be read, taken as an empty line,
	// compares equal. True alone therefore does not prove that both were read: under LeavePending
	// the caller has to look at the I/O error too.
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
	// The fifth row is false although nodelist.341 exists: the output would replace a file, but
	// neither of the two inputs.
	const Case cases[] = {
	    {"NODELIST.334", "NODELIST.334", true},     // the same file given twice
	    {"NODEDIFF.334", "NODELIST.334", true},     // the diff's number is the list's
	    {"NODEDIFF.334", "nodelist.334", true},     // other letter case
	    {"C:\\NODELIST.341", "NODELIST.334", true}, // the diff itself, another path to it
	    {"FIDO\\NODEDIFF.341", "NODELIST.334", false},
	    {"NODEDIFF.335", "NODELIST.334", false}, // a new name
	};
	for (const Case &c : cases) {
		// OutputOverwritesInput is handed only the inputs and judges them against the global
		// OutputName, so the name has to be made first; otherwise the row before would be judged.
		MakeOutputName(c.diff, c.list);
		EXPECT_EQ(OutputOverwritesInput(c.diff, c.list), c.overwrites)
		    << c.diff << " + " << c.list << " -> " << OutputName.str();
	}
}

} // namespace
