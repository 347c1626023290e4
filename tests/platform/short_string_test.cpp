// Length-counted strings: every assignment, append and concatenation cuts at the capacity
// without a message, and the record form is the length byte followed by the characters.
#include "platform/base/short_string.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(ShortString, AssignmentsCutAtTheCapacity)
{
	const std::string long_text(300, 'x');
	struct Case {
		std::string text;
		std::size_t kept_in_3, kept_in_12, kept_in_255;
	};
	const Case cases[] = {
	    {"", 0, 0, 0},
	    {"ABC", 3, 3, 3},
	    {"NODELIST.334", 3, 12, 12},
	    {"VERYLONGNAME.ZIP", 3, 12, 16},
	    {long_text, 3, 12, 255},
	};
	for (const auto &c : cases) {
		const ShortString<3> s3(c.text);
		const ShortString<12> s12 = std::string_view(c.text);
		String255 s255;
		s255 = c.text;
		EXPECT_EQ(s3.view(), c.text.substr(0, c.kept_in_3));
		EXPECT_EQ(s12.view(), c.text.substr(0, c.kept_in_12));
		EXPECT_EQ(s255.view(), c.text.substr(0, c.kept_in_255));
		// From a larger capacity to a smaller one.
		const ShortString<12> from_255 = s255;
		EXPECT_EQ(from_255.view(), c.text.substr(0, c.kept_in_12));
	}
}

TEST(ShortString, AppendAndConcatenationCut)
{
	ShortString<12> name("NODELIST");
	name.Append(".3341");
	EXPECT_EQ(name, "NODELIST.334");
	name += "X";
	EXPECT_EQ(name, "NODELIST.334");

	const String255 a(std::string(200, 'a'));
	const String255 joined = a + std::string(100, 'b');
	EXPECT_EQ(joined.size(), 255u);
	EXPECT_EQ(joined.view().substr(195), std::string(5, 'a') + std::string(55, 'b'));
	EXPECT_EQ("C:\\FIDO\\" + ShortString<12>("NODELIST.334"), "C:\\FIDO\\NODELIST.334");
}

TEST(ShortString, PositionsCountFromOneAndComparisonIsByteForByte)
{
	const String255 s("Ab\x80");
	EXPECT_EQ(s.At(1), 'A');
	EXPECT_EQ(s.At(3), 0x80);
	EXPECT_EQ(s.At(0), 0);
	EXPECT_EQ(s.At(4), 0);
	EXPECT_FALSE(s == "ab\x80"); // letter case counts
	EXPECT_TRUE(ShortString<3>("Ab\x80") == s);

	// The record form: the length byte, then the characters.
	const ShortString<5> r("HI");
	EXPECT_EQ(r.bytes()[0], 2);
	EXPECT_EQ(r.bytes()[1], 'H');
	EXPECT_EQ(r.bytes()[2], 'I');
	EXPECT_EQ(r.bytes().size(), 6u);
}

} // namespace
