// The verification of a new edition: the checksum a first line states, the sums of an
// edition fed in pieces, and a dry run that records its verdict but refuses nothing.
#include "apply/applier.h"
#include "apply/crc16.h"
#include "apply/edition.h"
#include "apply/verify.h"
#include "apply/whole_file.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Only a field with nothing in it states no checksum; anything else that is no number
// from 0 to 65535 is a wrong one.
TEST(StatedChecksum, TheNumberAfterTheLastColon)
{
	constexpr int None = -1;
	constexpr int Wrong = -2;
	const struct {
		const char *line;
		int value;
	} cases[] = {
	    {";A Net Nodelist for Friday, December 6, 2024 -- Day number 341 : 49562", 49562},
	    {";A Nodelist -- Day number 341 : 49562\r", 49562}, // a CR left on the line
	    {";A a:1 : 00007 ", 7},
	    {"x:0", 0},
	    {"x: 65535", 65535},
	    {"x: ", None},
	    {"x:", None},
	    {"x:  \r", None},
	    {";A local segment, no checksum", None},
	    {"", None},
	    {";A Nodelist -- Day number 346 : 3190l", Wrong}, // a letter for a digit
	    {"x: 65536", Wrong},                              // beyond 16 bits
	    {"x: 123456", Wrong},                             // more than five digits
	    {"x: 012345", Wrong},
	    {"x: 12a45", Wrong},
	    {"x: 0x1F", Wrong},
	    {"x: -1", Wrong},
	    {"x: +1", Wrong},
	    {"x: 12 34", Wrong},
	    {"x: \t", Wrong}, // a tab is no blank
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		uint16_t value = 0;
		const StatedSum stated = StatedChecksum(String255(c.line), value);
		EXPECT_EQ(stated, c.value == None    ? StatedSum::None
		                  : c.value == Wrong ? StatedSum::Wrong
		                                     : StatedSum::Number);
		if (stated == StatedSum::Number) {
			EXPECT_EQ(value, c.value);
		}
	}
	EXPECT_EQ(ChecksumField(";A Nodelist -- Day number 346 :  3190l \r"), "3190l");
	EXPECT_EQ(ChecksumField("no colon"), "");
}

TEST(EditionSum, AnySplitGivesTheFirstLineAndTheCrcOfTheRest)
{
	std::string body;
	for (int i = 0; body.size() < 700; ++i) {
		body += ",10" + std::to_string(i) + ",Some_BBS,Somewhere,A_Sysop,-Unpublished-\r\n";
	}
	const std::string first = ";A Nodelist -- Day number 341 : 1";
	const std::string edition = first + "\r\n" + body;
	const auto *bytes = reinterpret_cast<const uint8_t *>(edition.data());
	const uint16_t want =
	    Crc16Bitwise(0, reinterpret_cast<const uint8_t *>(body.data()), body.size());
	for (std::size_t split = 0; split <= edition.size(); ++split) {
		SCOPED_TRACE(split);
		EditionSum sum;
		BeginEditionSum(sum);
		FeedEditionSum(sum, bytes, split);
		FeedEditionSum(sum, bytes + split, edition.size() - split);
		ASSERT_TRUE(sum.first_line_done);
		ASSERT_EQ(sum.first_line, first + "\r");
		ASSERT_EQ(sum.crc, want);
	}
}

class VerifyApplyTest : public testsupport::TempDriveTest
{
};

// The line a checksum refusal names when the line rules cut one: lines end at a carriage
// return, a Ctrl-Z ends the file, and a last line without its end counts too.
TEST_F(VerifyApplyTest, TheFirstLineLongerThanTheLineRulesReadIsFound)
{
	const std::string fits(255, 'x');
	const std::string longer(256, 'y');
	const struct {
		const char *what;
		std::string text;
		bool found;
		uint32_t number, length;
	} cases[] = {
	    {"255 characters fit", "a\r\n" + fits + "\r\nb\r\n", false, 0, 0},
	    {"the third line", "a\r\n" + fits + "\r\n" + longer + "\r\n" + longer, true, 3, 256},
	    {"a carriage return alone ends a line", "a\r" + longer + "\r\n", true, 2, 256},
	    {"a line feed alone does not", "a\n" + fits + "\r\n", true, 1, 257},
	    {"the last line without its end", "a\r\n" + longer, true, 2, 256},
	    {"nothing after a Ctrl-Z", "a\r\n\x1A" + longer, false, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Write("NODEDIFF.341", c.text);
		uint32_t number = 0;
		uint32_t length = 0;
		EXPECT_EQ(FirstLongLine("NODEDIFF.341", number, length), c.found);
		if (c.found) {
			EXPECT_EQ(number, c.number);
			EXPECT_EQ(length, c.length);
		}
	}
}

// A checker's dry run only records what the edition would be: it writes nothing, so there
// is nothing to refuse.
TEST_F(VerifyApplyTest, ADryRunRecordsTheVerdictAndRefusesNothing)
{
	const std::string old_first = ";A Old -- Day number 334 : 0";
	Write("NODELIST.334", old_first + "\r\n");
	Write("NODEDIFF.341", old_first + "\r\nD1\r\nA2\r\n;A New -- Day number 341 : 1\r\nx\r\n");
	MakeOutputName("NODEDIFF.341", "NODELIST.334");
	EditionMode = EditionTarget::Checksum;
	EXPECT_EQ(ApplyCommands("NODEDIFF.341", "NODELIST.334", IoPolicy::Stop),
	          ApplyOutcome::Done);
	EditionMode = EditionTarget::File;
	EXPECT_EQ(EditionChecksum, ChecksumVerdict::Mismatch);
	EXPECT_EQ(
	    ChecksumReason(EditionChecksum, "NODELIST.341", "NODELIST.334"),
	    "  NODELIST.341 would have checksum " +
	        std::to_string(Crc16Bitwise(0, reinterpret_cast<const uint8_t *>("x\r\n"), 3)) +
	        ", its first line says 1");
	EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334");
	// The real application refuses it and leaves no file of its own.
	EXPECT_EQ(ApplyCommands("NODEDIFF.341", "NODELIST.334", IoPolicy::Stop),
	          ApplyOutcome::WrongChecksum);
	EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334");
}

// The old edition is summed in stretches of its read buffer: runs of copied and dropped
// lines that cross the buffer's ends, lines split by them and a last line without its end
// give the CRC of every byte after the first line, as one pass over the file does.
TEST_F(VerifyApplyTest, TheOldEditionsSumIsThatOfItsBytesAcrossBufferEnds)
{
	const std::string old_first = ";A Old -- Day number 334 : 0";
	std::string body;
	uint32_t x = 99;
	for (int i = 0; body.size() < 3 * ReadBufferSize + 1000; ++i) {
		x = x * 1103515245 + 12345;
		// Built by appending: g++ 12 misreads a prepended literal (-Wrestrict).
		body += ',';
		body += std::to_string(i);
		body += ',';
		body.append(x >> 25, 'n');
		body += ",Town,Sysop\r\n";
	}
	body += "Last,1,line,without,its,end";
	const std::size_t lines =
	    static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
	std::string diff = old_first + "\r\nC1\r\n"; // the first line too, unsummed
	for (std::size_t done = 0; done < lines;) {
		x = x * 1103515245 + 12345;
		const std::size_t n = std::min<std::size_t>(lines - done, 1 + (x >> 24) % 40);
		diff += (x >> 8) % 3 == 0 ? 'D' : 'C';
		diff += std::to_string(n);
		diff += "\r\n";
		if ((x >> 12) % 4 == 0) {
			diff += "A1\r\n,added,line\r\n";
		}
		done += n;
	}
	Write("NODELIST.334", old_first + "\r\n" + body);
	Write("NODEDIFF.341", diff);
	MakeOutputName("NODEDIFF.341", "NODELIST.334");
	EditionMode = EditionTarget::Checksum;
	const ApplyOutcome outcome = ApplyCommands("NODEDIFF.341", "NODELIST.334", IoPolicy::Stop);
	EditionMode = EditionTarget::File;
	ASSERT_EQ(outcome, ApplyOutcome::Done);
	// The last line is read without its end, and summed with the CR LF the applier gives it.
	const std::string read = body + "\r\n";
	EXPECT_EQ(OldEditionSum.crc,
	          Crc16Bitwise(0, reinterpret_cast<const uint8_t *>(read.data()), read.size()));
	EXPECT_EQ(OldEditionSum.first_line, old_first + "\r");
}

} // namespace
