/*
 * Checks the text helpers of fileutil/strings.h against inputs with exact expected results, among
 * them empty texts, missing separators and texts at the 255-character limit. Several helpers that
 * turn one text into another go through ExpectAll, while the other tests bring their own tables or
 * loops. The tests share no state, so they may run in any order.
 */
#include "fileutil/strings.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

struct TextCase {
	const char *input;
	const char *expected;
};

using TextOp = String255 (*)(String255);

// A failed comparison is reported at the line in here, not at the caller's, so op_name goes into
// the message to tell which helper failed.
void ExpectAll(TextOp op, const char *op_name, std::initializer_list<TextCase> cases)
{
	for (const TextCase &c : cases) {
		EXPECT_EQ(op(c.input).str(), c.expected) << op_name << "(\"" << c.input << "\")";
	}
}

TEST(NameSplitting, FirstDotOfTheWholeText)
{
	// The cut is at the first dot of the whole text, even one in a folder name:
	// "C:\FIDO.NET\NODELIST.334" shrinks to "C:\FIDO". A path has to be reduced with FileNameOf
	// first if the file's own name is wanted.
	ExpectAll(NameWithoutExt, "NameWithoutExt",
	          {{"NODELIST.334", "NODELIST"},
	           {"NODELIST", "NODELIST"},
	           {"C:\\FIDO.NET\\NODELIST.334", "C:\\FIDO"},
	           {".PROFILE", ""},
	           {"", ""}});
	// Without a dot the whole text comes back, not an empty one, so "NODEDIFF" yields "NODEDIFF".
	// An empty result means that the text was empty or that nothing follows the first dot.
	ExpectAll(ExtensionOf, "ExtensionOf",
	          {{"NODEDIFF.341", "341"},
	           {"NODEDIFF", "NODEDIFF"},
	           {"ARCHIVE.TAR.Z", "TAR.Z"},
	           {"NODELIST.", ""},
	           {"C:\\FIDO.NET\\NODELIST.334", "NET\\NODELIST.334"},
	           {"", ""}});
}

TEST(PathSplitting, LastBackslash)
{
	// The backslash stays with the directory, so DirectoryOf and FileNameOf put together give the
	// path again. A bare drive prefix is no directory: for "C:NODELIST.*" the directory is empty,
	// and FileNameOf keeps the "C:".
	ExpectAll(DirectoryOf, "DirectoryOf",
	          {{"C:\\FIDO\\NODELIST.*", "C:\\FIDO\\"},
	           {"C:\\FIDO\\", "C:\\FIDO\\"},
	           {"NODELIST.*", ""},
	           {"C:NODELIST.*", ""},
	           {"\\", "\\"},
	           {"", ""}});
	ExpectAll(FileNameOf, "FileNameOf",
	          {{"C:\\FIDO\\IN\\NODEDIFF.A41", "NODEDIFF.A41"},
	           {"C:\\FIDO\\", ""},
	           {"C:NODEDIFF.A41", "C:NODEDIFF.A41"},
	           {"", ""}});
}

TEST(Trimming, SpacesOnly)
{
	ExpectAll(RemoveSpaces, "RemoveSpaces",
	          {{"  A B  C  ", "ABC"}, {"A\tB", "A\tB"}, {"   ", ""}, {"", ""}});
	ExpectAll(TrimLeadingSpaces, "TrimLeadingSpaces",
	          {{"   KEY = V ", "KEY = V "}, {"\t X", "\t X"}, {"    ", ""}, {"X", "X"}});
}

TEST(UpperCase, OnlyAsciiLettersChange)
{
	// Each byte value except 0 occurs once, 255 in all, which exactly fills a String255.
	const std::string all = [] {
		std::string s;
		for (int c = 1; c < 256; ++c) {
			s += static_cast<char>(c);
		}
		return s;
	}();
	const std::string up = UpperCase(String255(all)).str();
	ASSERT_EQ(up.size(), 255u);
	for (std::size_t i = 0; i < all.size(); ++i) {
		const unsigned char c = static_cast<unsigned char>(all[i]);
		// Worked out by arithmetic instead of toupper, so the expectation does not hang on the
		// locale: 'a' (0x61) becomes 0x41, and bytes from 0x80 up must come back unchanged.
		const unsigned char want =
		    (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
		EXPECT_EQ(static_cast<unsigned char>(up[i]), want) << "byte " << int(c);
	}
}

TEST(CopyRange, PositionsAndLimits)
{
	struct Case {
		const char *s;
		uint8_t a, b;
		const char *expected;
	};
	// a and b are the first and last positions, counted from 1 and both included. The text has 13
	// characters, so 12..20 stops at the end with "IN" and 14..20 is empty. With a = 0 the length
	// is still b - a + 1, taken from the first character.
	const Case cases[] = {
	    {"INBOUND=C:\\IN", 1, 8, "INBOUND="},
	    {"INBOUND=C:\\IN", 5, 4, ""},
	    {"INBOUND=C:\\IN", 12, 20, "IN"},
	    {"INBOUND=C:\\IN", 14, 20, ""},
	    {"INBOUND=C:\\IN", 0, 2, "INB"}, // three characters, starting at the first
	    {"INBOUND=C:\\IN", 0, 0, "I"},
	    {"INBOUND=C:\\IN", 1, 255, "INBOUND=C:\\IN"},
	    {"", 1, 5, ""},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(CopyRange(c.s, c.a, c.b).str(), c.expected)
		    << c.s << " " << int(c.a) << ".." << int(c.b);
	}
	const std::string long_text(255, 'x');
	EXPECT_EQ(CopyRange(String255(long_text), 255, 255).str(), "x");
	// The length b - a + 1 is 256 here, which would wrap to 0 in eight bits; the full text must
	// come back.
	EXPECT_EQ(CopyRange(String255(long_text), 0, 255).size(), 255u);
}

TEST(TextToNumber, WellFormedAndMalformed)
{
	struct Case {
		const char *s;
		int32_t expected;
	};
	// Malformed and overflowing texts give 0, which a caller cannot tell from a real "0". Leading
	// spaces are accepted, trailing ones are not. Hexadecimal may use all 32 bits and is read as
	// signed, so "$FFFFFFFF" is -1 and a minus sign turns it into 1. Decimal must fit the signed
	// range: "-2147483648" passes, while "2147483648" gives 0.
	const Case cases[] = {
	    {"12", 12},
	    {"   12", 12},
	    {" 12", 12},
	    {"12 ", 0},
	    {"-7", -7},
	    {"+7", 7},
	    {"007", 7},
	    {"-0", 0},
	    {"$1F", 31},
	    {"$1f", 31},
	    {"-$10", -16},
	    {"+$10", 16},
	    {"$FFFFFFFF", -1},
	    {"$7FFFFFFF", 2147483647},
	    {"$80000000", INT32_MIN},
	    {"-$80000000", INT32_MIN},
	    {"-$FFFFFFFF", 1},
	    {"$000000000001", 1}, // leading zeros need no bits
	    {"$100000000", 0},
	    {"2147483647", 2147483647},
	    {"2147483648", 0},
	    {"-2147483648", INT32_MIN},
	    {"-2147483649", 0},
	    {"99999999999999999999", 0},
	    {"1E3", 0},
	    {"$G", 0},
	    {"$", 0},
	    {"-$", 0},
	    {"+", 0},
	    {"-", 0},
	    {"+-1", 0},
	    {"- 1", 0},
	    {"$ 1", 0},
	    {"\t12", 0},
	    {"12\r", 0},
	    {"", 0},
	    {"   ", 0},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(TextToNumber(String255(c.s)), c.expected) << "\"" << c.s << "\"";
		// The applier reads a command's count in place, from a view of its line.
		const std::string line = std::string("A") + c.s + "\r\n";
		// Dropping three from the size leaves out the "A" and the CR LF. The view ends right
		// before the CR, so a read past its end would turn "12" into "12\r", which counts as
		// malformed.
		EXPECT_EQ(TextToNumber(std::string_view(line).substr(1, line.size() - 3)),
		          c.expected)
		    << "\"" << c.s << "\"";
	}
}

TEST(TextToNumber, FullLengthTexts)
{
	// 254 spaces and one digit, and 255 zeros: the whole text is read.
	EXPECT_EQ(TextToNumber(String255(std::string(254, ' ') + "9")), 9);
	EXPECT_EQ(TextToNumber(String255(std::string(255, '0'))), 0);
	EXPECT_EQ(TextToNumber(String255(std::string(254, '0') + "5")), 5);
	EXPECT_EQ(TextToNumber(String255("$" + std::string(253, '0') + "F")), 15);
	// A 255-digit decimal overflows; so does a 255-nine hexadecimal value.
	EXPECT_EQ(TextToNumber(String255(std::string(255, '9'))), 0);
	EXPECT_EQ(TextToNumber(String255("$" + std::string(254, 'F'))), 0);
}

TEST(Texts, LongInputsKeepAll255Characters)
{
	const std::string dir = std::string(200, 'D') + "\\";
	// 200 letters, a backslash and 54 letters make exactly 255. With no dot in the path,
	// NameWithoutExt has to return all of it.
	const std::string name = std::string(54, 'N');
	const String255 path(dir + name);
	ASSERT_EQ(path.size(), 255u);
	EXPECT_EQ(DirectoryOf(path).str(), dir);
	EXPECT_EQ(FileNameOf(path).str(), name);
	EXPECT_EQ(UpperCase(path).size(), 255u);
	EXPECT_EQ(NameWithoutExt(path).size(), 255u);
	// Texts beyond 255 characters are cut on the way in.
	EXPECT_EQ(RemoveSpaces(String255(std::string(300, 'a'))).size(), 255u);
}

TEST(HasArchiveName, AnExtensionOfALetterAndTwoDigits)
{
	for (const char *name : {"NODEDIFF.Z41", "NODELIST.A41", "C:\\IN\\NODEDIFF.a07"}) {
		EXPECT_TRUE(HasArchiveName(name)) << name;
	}
	// The extension must be exactly one letter and two digits, so "Z4" and "Z411" both fail, and a
	// name without a dot has none. The byte 0xC7 is no ASCII letter; its literal is split because
	// the hex escape would otherwise take in the "41".
	for (const char *name :
	     {"NODELIST.341", "NODEDIFF.ZIP", "NODEDIFF.Z4", "A41", "X.4A1", "NODEDIFF.Z411",
	      "X.\xC7"
	      "41"}) {
		EXPECT_FALSE(HasArchiveName(name)) << name;
	}
}

TEST(IsDosDeviceName, TheDevicesWithAnyExtensionInAnyCase)
{
	for (const char *name : {"NUL", "NUL.346", "con.346", "C:\\!99\\AUX.Z46", "PRN", "COM1.TXT",
	                         "COM4", "LPT1", "LPT3.X", "CLOCK$.346"}) {
		EXPECT_TRUE(IsDosDeviceName(name)) << name;
	}
	// Only the last part of a path is compared, and in full: "NUL\A.346" names the file A.346, and
	// "NULL" merely begins like a device. The numbered devices end at COM4 and LPT3, and CLOCK
	// needs its dollar sign.
	for (const char *name : {"NULL.346", "COM5", "LPT4", "CONFIG.SYS", "NODELIST.346", "COM",
	                         "CLOCK", "NUL\\A.346"}) {
		EXPECT_FALSE(IsDosDeviceName(name)) << name;
	}
}

} // namespace

TEST(DigitsValue, DigitsAloneWithinTheirCount)
{
	// The limit counts digits, not size: "0346" is refused at three digits although its value
	// would fit. Ten digits are refused even where max_digits is 12, so what is accepted cannot
	// overflow 32 bits.
	struct Case {
		const char *text;
		std::size_t max_digits;
		bool ok;
		uint32_t value;
	} cases[] = {{"0", 3, true, 0},           {"346", 3, true, 346},
	             {"0346", 3, false, 0},       {"", 3, false, 0},
	             {" 1", 3, false, 0},         {"1 ", 3, false, 0},
	             {"+1", 3, false, 0},         {"12a", 3, false, 0},
	             {"65535", 5, true, 65535},   {"999999999", 9, true, 999999999},
	             {"1234567890", 12, false, 0}};
	for (const Case &c : cases) {
		// No row expects 7, so finding it afterwards shows that a refused text leaves the caller's
		// value untouched.
		uint32_t value = 7;
		EXPECT_EQ(DigitsValue(c.text, c.max_digits, value), c.ok) << c.text;
		EXPECT_EQ(value, c.ok ? c.value : 7u) << c.text;
	}
}
