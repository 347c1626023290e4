// The check of an edition, in-process: real editions and damaged copies of them, the line
// form faults on small fixtures, and the same result however the stream is cut.
#include "apply/crc16.h"
#include "tests/support/real_data.h"
#include "tests/support/temp_drive.h"
#include "tools/check/edition.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Bytes go through begin, feed and end in that order, in one feed when piece is 0 or else in
// pieces of that many bytes, and the tests read the verdict, counts and faults that come back. A
// cut result is set beside the whole one, since the check has to carry its state from one feed to
// the next. Small inputs come from Edition, which puts a matching header on a body, so that a test
// meets only the fault it planted. Tests on real editions skip when there is no data.
EditionCheck Check(const std::string &bytes, int32_t day, std::size_t piece = 0)
{
	EditionCheck c;
	BeginEditionCheck(c, day);
	const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
	if (piece == 0) {
		FeedEditionCheck(c, p, bytes.size());
	} else {
		for (std::size_t at = 0; at < bytes.size(); at += piece) {
			// The last piece is what is left: 130 bytes in pieces of 64 are fed as 64, 64 and 2.
			FeedEditionCheck(c, p + at, std::min(piece, bytes.size() - at));
		}
	}
	EndEditionCheck(c);
	return c;
}

// A small edition with a correct header for its body.
std::string Edition(const std::string &body, int day = 341, bool ctrl_z = true)
{
	// The sum starts at 0 and covers the body alone. The header cannot be in it, as it carries the
	// result, and the closing Ctrl-Z is left out too.
	const uint16_t crc =
	    Crc16Bitwise(0, reinterpret_cast<const uint8_t *>(body.data()), body.size());
	char header[80];
	// With a three-digit day this makes 71 characters, which fit the buffer with their end mark. A
	// 16-bit sum never needs more than the five digits, and a smaller one is padded with zeros.
	std::snprintf(header, sizeof header,
	              ";A Test Nodelist for Friday, December 7, 2029 -- Day number %03d : %05u",
	              day, unsigned{crc});
	return std::string(header) + "\r\n" + body + (ctrl_z ? "\x1A" : "");
}

const std::string GoodBody = ";S comment\r\n"
                             "Zone,2,Europe,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                             "Host,24,Net_24,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                             ",1,Node_One,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                             "Hub,100,Hub,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                             "Pvt,2,Node_Two,Berlin,Sysop,-Unpublished-,300\r\n";

TEST(EditionCheck, RealEditionsVerify)
{
	const auto updates = testsupport::RealUpdates();
	if (updates.empty()) {
		GTEST_SKIP() << "no real nodelist data beside the checkout";
	}
	for (const auto &u : updates) {
		// The edition after the update has to verify as well as the one before it.
		for (const std::string &name : {u.list, u.expected}) {
			const std::string bytes = testsupport::ReadHostFile(u.folder + "/" + name);
			const int32_t day = DayOfName(name.data(), name.size());
			const EditionCheck c = Check(bytes, day);
			EXPECT_EQ(VerdictOf(c), EditionVerdict::Verified)
			    << u.folder << "/" << name;
			EXPECT_TRUE(c.final_ctrl_z);
			EXPECT_EQ(c.zones, 1u);
			// Lines cut anywhere by the pieces the file comes in.
			for (const std::size_t piece : {1u, 5u, 63u, 64u, 65u, 100u, 4103u}) {
				// Pieces of 1 part each CR from its LF; 63, 64 and 65 fall just before, on and
				// after the 64-byte step.
				const EditionCheck p = Check(bytes, day, piece);
				EXPECT_EQ(VerdictOf(p), EditionVerdict::Verified)
				    << name << " " << piece;
				EXPECT_EQ(p.nodes, c.nodes) << name << " " << piece;
			}
		}
	}
}

// Damage done to a real edition, and what the check must find.
struct Damage {
	const char *what;
	// The text is taken by value, so one good edition serves all the damages in turn.
	std::string (*apply)(std::string);
	EditionVerdict verdict;
	FaultKind first_fault; // when malformed
};

std::string ChangeOneByte(std::string s)
{
	// The match is three bytes long, so this goes nine bytes past the comma: in ",1,Node_One" it
	// hits the last letter. Needs a line that starts with a comma in the second half. Length and
	// commas stay as they were, which leaves the checksum as the only witness.
	const std::size_t at = s.find("\r\n,", s.size() / 2) + 12; // in the node's name
	s[at] = static_cast<char>(s[at] == 'x' ? 'y' : 'x');
	return s;
}

std::string DropALine(std::string s)
{
	// From the start of one line to the start of the next: with at 100 and the next CR LF at 140,
	// 42 bytes go. What remains is whole lines, so no form fault hides the wrong checksum.
	const std::size_t at = s.find("\r\n", s.size() / 2) + 2;
	return s.erase(at, s.find("\r\n", at) + 2 - at);
}

std::string ChangeChecksumDigits(std::string s)
{
	// The last digit before the first line end. A 9 turns to 0 so that it stays a digit: the
	// header can still be read, but claims another sum.
	const std::size_t at = s.find("\r\n") - 1;
	s[at] = static_cast<char>(s[at] == '9' ? '0' : s[at] + 1);
	return s;
}

std::string ChangeDayNumber(std::string s)
{
	// The searched text is 11 characters, so at is the first of three digits and the third is
	// changed: 341 becomes 342, 349 becomes 340.
	const std::size_t at = s.find("Day number ") + 11;
	s[at + 2] = static_cast<char>(s[at + 2] == '9' ? '0' : s[at + 2] + 1);
	return s;
}

std::string LfOnly(std::string s)
{
	std::string out;
	for (const char c : s) {
		if (c != '\r') {
			out += c;
		}
	}
	return out;
}

std::string CtrlZInMiddle(std::string s)
{
	// Built by appending: g++ 12 at -O3 misreads an insert of a literal as an overlapping
	// copy (-Wrestrict).
	const std::size_t at = s.find("\r\n", s.size() / 2) + 2;
	std::string out = s.substr(0, at);
	out.push_back('\x1A');
	out.append(s, at, std::string::npos);
	return out;
}

// In rows that are not Malformed the fault kind is a filler which the test does not compare.
const Damage Damages[] = {
    {"one byte changed", ChangeOneByte, EditionVerdict::WrongChecksum, FaultKind::EmptyFile},
    {"a line dropped", DropALine, EditionVerdict::WrongChecksum, FaultKind::EmptyFile},
    {"checksum digits changed", ChangeChecksumDigits, EditionVerdict::WrongChecksum,
     FaultKind::EmptyFile},
    // Only a warning: editions are matched by their first lines.
    {"day number changed", ChangeDayNumber, EditionVerdict::Verified, FaultKind::EmptyFile},
    {"LF-only line ends", LfOnly, EditionVerdict::Malformed, FaultKind::LfWithoutCr},
    {"Ctrl-Z in the middle", CtrlZInMiddle, EditionVerdict::Malformed, FaultKind::CtrlZInside},
};

TEST(EditionCheck, DamagedRealEditionsFail)
{
	const auto updates = testsupport::RealUpdates();
	if (updates.empty()) {
		GTEST_SKIP() << "no real nodelist data beside the checkout";
	}
	for (const auto &u : updates) {
		const std::string good = testsupport::ReadHostFile(u.folder + "/" + u.list);
		const int32_t day = DayOfName(u.list.data(), u.list.size());
		for (const Damage &d : Damages) {
			SCOPED_TRACE(u.list + ", " + d.what);
			const EditionCheck c = Check(d.apply(good), day);
			EXPECT_EQ(VerdictOf(c), d.verdict);
			if (d.verdict == EditionVerdict::Malformed) {
				// Only the first fault is fixed, because LfOnly damages line ends all through the
				// file and their number depends on the edition.
				ASSERT_GT(c.fault_count, 0u);
				EXPECT_EQ(c.faults[0].kind, d.first_fault);
			}
		}
	}
}

TEST(EditionCheck, CountsAndTheSameResultInPiecesOfAnySize)
{
	const std::string e = Edition(GoodBody);
	const EditionCheck whole = Check(e, 341);
	ASSERT_EQ(VerdictOf(whole), EditionVerdict::Verified);
	EXPECT_EQ(whole.nodes, 5u);
	EXPECT_EQ(whole.zones, 1u);
	EXPECT_EQ(whole.nets, 1u);
	EXPECT_EQ(whole.day, 341);
	for (const std::size_t piece : {1u, 2u, 3u, 7u, 63u, 64u, 65u, 130u}) {
		const EditionCheck c = Check(e, 341, piece);
		EXPECT_EQ(VerdictOf(c), EditionVerdict::Verified) << piece;
		EXPECT_EQ(c.crc, whole.crc) << piece;
		EXPECT_EQ(c.nodes, whole.nodes) << piece;
	}
	// A Ctrl-Z cut off as the last byte of a piece is still taken as inside the file.
	const EditionCheck z = Check(Edition(GoodBody + "\x1A;x\r\n"), 341, 1);
	ASSERT_EQ(VerdictOf(z), EditionVerdict::Malformed);
	EXPECT_EQ(z.faults[0].kind, FaultKind::CtrlZInside);
	EXPECT_EQ(z.faults[0].line, 8u);
}

// A Ctrl-Z is found among the 64-byte steps and in the bytes after them: its line is the
// same wherever the pieces and the steps fall.
TEST(EditionCheck, ACtrlZDeepInsideIsNamedAtItsLineInPiecesOfAnySize)
{
	std::string body;
	for (int i = 0; i < 40; ++i) {
		body += GoodBody;
	}
	const std::size_t lines = 40 * 6;
	for (const std::size_t line : {3u, 100u, 101u, 239u}) {
		std::size_t at = 0;
		for (std::size_t n = 1; n < line; ++n) {
			at = body.find("\r\n", at) + 2;
		}
		for (const std::size_t column : {0u, 5u}) {
			std::string damaged = body;
			// Overwritten in place before Edition computes the sum, so the checksum agrees and no
			// line moves. Column 5 is inside even the shortest line, so no line end is lost.
			damaged[at + column] = '\x1A';
			for (const std::size_t piece : {0u, 1u, 63u, 64u, 65u, 1000u}) {
				SCOPED_TRACE(std::to_string(line) + " " + std::to_string(column) +
				             " " + std::to_string(piece));
				const EditionCheck c = Check(Edition(damaged), 341, piece);
				ASSERT_GT(c.fault_count, 0u);
				EXPECT_EQ(c.faults[0].kind, FaultKind::CtrlZInside);
				EXPECT_EQ(c.faults[0].line,
				          line + 1); // the first line is the header
				// Counting goes on past the Ctrl-Z inside, and the closing one adds no line.
				EXPECT_EQ(c.lines, lines + 1);
			}
		}
	}
}

struct FormCase {
	const char *line;
	FaultKind kind;
	const char *description;
};

// Keywords are matched by case, hence "zone" fails. The empty field before a leading comma counts,
// so the short line has 6 fields and not 5.
const FormCase FormCases[] = {
    {"Hubb,100,Hub,Berlin,Sysop,-Unpublished-,300", FaultKind::UnknownKeyword,
     "unknown keyword \"Hubb\""},
    {"zone,2,Europe,Berlin,Sysop,-Unpublished-,300", FaultKind::UnknownKeyword,
     "unknown keyword \"zone\""},
    {"Host,24a,Net,Berlin,Sysop,-Unpublished-,300", FaultKind::BadNodeNumber,
     "no node number: \"24a\""},
    {",,Node,Berlin,Sysop,-Unpublished-,300", FaultKind::BadNodeNumber, "no node number: \"\""},
    {",1234567890,Node,Berlin,Sysop,-Unpublished-,300", FaultKind::BadNodeNumber,
     "no node number: \"1234567890\""},
    {",5,Node,Berlin,Sysop,300", FaultKind::FewFields, "6 fields, at least 7 needed"},
    {"", FaultKind::EmptyLine, "empty line"},
    {",5,Node,Berl\rin,Sysop,-Unpublished-,300", FaultKind::CrWithoutLf,
     "carriage return without line feed"},
};

TEST(EditionCheck, LineFormFaultsByLineNumber)
{
	for (const FormCase &f : FormCases) {
		SCOPED_TRACE(f.line);
		const EditionCheck c = Check(Edition(GoodBody + f.line + "\r\n"), 341);
		ASSERT_EQ(VerdictOf(c), EditionVerdict::Malformed);
		// One bad line gives one fault: an empty line, for instance, is not also reported for its
		// missing fields.
		ASSERT_EQ(c.fault_count, 1u);
		EXPECT_EQ(c.faults[0].kind, f.kind);
		EXPECT_EQ(c.faults[0].line, 8u);
		char text[96];
		// The call's result marks where the text in the buffer ends.
		EXPECT_EQ(std::string(text, DescribeFault(c.faults[0], text, sizeof text)),
		          f.description);
	}
	// The line has 316 characters but eight fields and a good number, so its length is all that is
	// wrong.
	const EditionCheck long_line =
	    Check(Edition(GoodBody + ",5,Node," + std::string(300, 'x') + ",a,b,c,d\r\n"), 341);
	ASSERT_EQ(long_line.fault_count, 1u);
	EXPECT_EQ(long_line.faults[0].kind, FaultKind::LineTooLong);
	// Without the Ctrl-Z the file stops right after ";x". The checksum covers those two bytes, so
	// only the missing line end is left to find.
	const EditionCheck unended = Check(Edition(GoodBody + ";x", 341, false), 341);
	ASSERT_EQ(unended.fault_count, 1u);
	EXPECT_EQ(unended.faults[0].kind, FaultKind::NoLineEnd);
}

TEST(EditionCheck, HeaderFaults)
{
	EXPECT_EQ(Check("", -1).faults[0].kind, FaultKind::EmptyFile);
	const EditionCheck no_claims = Check(";A Nodelist\r\n" + GoodBody, -1);
	// Both claims are missing from the first line and both are reported, checksum first.
	ASSERT_EQ(no_claims.fault_count, 2u);
	EXPECT_EQ(no_claims.faults[0].kind, FaultKind::NoChecksum);
	EXPECT_EQ(no_claims.faults[1].kind, FaultKind::NoDayNumber);
	// No numeric extension: nothing to compare the day number with.
	EXPECT_EQ(VerdictOf(Check(Edition(GoodBody), -1)), EditionVerdict::Verified);
	// A file number that is not the first line's day: a warning, and the edition verifies.
	const EditionCheck other_day = Check(Edition(GoodBody), 342);
	EXPECT_EQ(VerdictOf(other_day), EditionVerdict::Verified);
	// The warning is kept apart from the faults, which is why the verdict above is untouched.
	ASSERT_TRUE(other_day.day_differs);
	char text[96];
	EXPECT_EQ(std::string(text, DescribeFault(other_day.day_warning, text, sizeof text)),
	          "day number 341, but the file is numbered 342");
}

TEST(EditionCheck, AScreenfulOfFaultsIsKeptAndTheRestCounted)
{
	std::string body = GoodBody;
	for (int i = 0; i < 50; ++i) {
		body += "Bogus,1,a,b,c,d,e\r\n";
	}
	const EditionCheck c = Check(Edition(body), 341);
	// The count runs on when the list is full, so it must not be used as a bound for reading
	// faults.
	EXPECT_EQ(c.fault_count, 50u);
	EXPECT_EQ(c.faults[ListedFaults - 1].line, 7u + ListedFaults); // the first at line 8
}

// The number is an extension of exactly three digits after the last dot, so the dot in a directory
// name does no harm and 004 gives 4. Anything else gives -1, which Check takes as no day to
// compare.
TEST(EditionCheck, DayOfName)
{
	EXPECT_EQ(DayOfName("NODELIST.341", 12), 341);
	EXPECT_EQ(DayOfName("C:\\FIDO.NET\\NODELIST.004", 24), 4);
	EXPECT_EQ(DayOfName("NODELIST.A41", 12), -1);
	EXPECT_EQ(DayOfName("NODELIST", 8), -1);
	EXPECT_EQ(DayOfName("NODELIST.3411", 13), -1);
}

} // namespace
