// korvel-arcdat: the data files it writes hold the records the automatic mode reads, it
// lists them back, and it refuses what would not fit or would destroy existing files.
#include "tests/e2e/auto_fixture.h"

#include <gtest/gtest.h>

namespace
{

// Runs the data file tool in a fresh scratch directory for each test and judges it by exit code,
// printed text and the raw bytes of the two files it writes. The tests share no files, but steps
// within a test build on each other: a listing needs an earlier write, and the refusals must leave
// the disk clean for the cases after them.
class ArcdatTest : public testsupport::ScratchDirTest
{
protected:
	testsupport::RunResult Tool(const std::vector<std::string> &args)
	{
		testsupport::RunOptions options;
		options.program = KORVEL_ARCDAT;
		return testsupport::RunKorvel(root_, args, options);
	}
};

TEST_F(ArcdatTest, WritesTheRecordsAtTheirOffsetsAndListsThemBack)
{
	auto r = Tool({"-p", "C:\\ARC\\", "write", "--debian", "zip=PKUNZIP -o", "XYZ=UNXYZ -x"});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	const std::string settings = Read("BRISKEL/DATA/ARCHIVE.DAT");
	ASSERT_EQ(settings.size(), 46u);
	// A length byte precedes the text: 7 for the seven characters of the path. The literal is
	// split because C is a hex digit and would otherwise join the \x07 escape.
	EXPECT_EQ(settings.substr(4, 8), "\x07"
	                                 "C:\\ARC\\");
	const std::string defs = Read("BRISKEL/DATA/ARCUTILS.DAT");
	// Seven ready definitions plus the added XYZ make eight records, since ZIP replaces one
	// instead of adding to them.
	ASSERT_EQ(defs.size(), 8u * 168u);
	// The given ZIP replaces the ready one in its place, the first record.
	EXPECT_EQ(defs.substr(0, 4), "\x03ZIP");
	EXPECT_EQ(defs.substr(86, 11), "\x0A"
	                               "PKUNZIP -o");

	r = Tool({"list"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "ARCHIVE.DAT: archiver path \"C:\\ARC\\\"\n"
	                 "ARCUTILS.DAT: 8 definitions\n"
	                 "ZIP=PKUNZIP -o\nARJ=ARJ e -y\nARC=ARC eo\nLZH=LHA xfi\n"
	                 "RAR=UNAR -q -f -D\nZOO=UNAR -q -f -D\nPAK=UNAR -q -f -D\nXYZ=UNXYZ -x\n");

	r = Tool({"debian"});
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7);
}

TEST_F(ArcdatTest, RefusesWhatWouldNotFitOrWouldReplaceFiles)
{
	struct Refusal {
		std::vector<std::string> args;
		int exit_code;
	};
	// The long values are one character over: a command has 168 - 86 - 1 = 81 bytes after its
	// length byte, a path 46 - 4 - 1 = 41. The list case gives 66 only while no earlier case has
	// written anything.
	const Refusal refusals[] = {
	    {{"write", "ZIP"}, 65},
	    {{"write", "=UNZIP"}, 65},
	    {{"write", "ZIP=" + std::string(82, 'x')}, 65},
	    {{"-p", std::string(42, 'p'), "write", "--debian"}, 65},
	    {{"write"}, 64},
	    {{"frobnicate"}, 64},
	    {{"list"}, 66},
	};
	for (const Refusal &f : refusals) {
		const auto r = Tool(f.args);
		EXPECT_EQ(r.exit_code, f.exit_code) << f.args.back() << r.err;
		EXPECT_FALSE(Exists("BRISKEL/DATA/ARCUTILS.DAT")) << f.args.back();
	}
	// One of the two files is enough to stop a write without -f.
	Write("BRISKEL/DATA/ARCHIVE.DAT", "the board's own");
	EXPECT_EQ(Tool({"write", "--debian"}).exit_code, 73);
	EXPECT_EQ(Read("BRISKEL/DATA/ARCHIVE.DAT"), "the board's own");
	EXPECT_EQ(Tool({"-f", "write", "--debian"}).exit_code, 0);
}

TEST_F(ArcdatTest, ListingTellsWhatKorvelWillMakeOfOddRecords)
{
	std::string record(168, '\0');
	record.replace(0, 4, "\x03zip");
	// Length 5 counts the escape character, which the listing must print as \x1B, not send raw.
	record.replace(86, 6, "\x05UN\x1BZP");
	Write("BRISKEL/DATA/ARCHIVE.DAT", "short");
	Write("BRISKEL/DATA/ARCUTILS.DAT", record + "tail");
	const auto r = Tool({"list"});
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_NE(r.out.find("ARCHIVE.DAT: shorter than one record"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("zip=UN\\x1BZP    (never used: the type must be in upper case)"),
	          std::string::npos)
	    << r.out;
	EXPECT_NE(r.out.find("4 bytes after the last whole record"), std::string::npos) << r.out;
}

} // namespace
