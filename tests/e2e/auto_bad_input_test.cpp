// What the automatic run makes of bad input: broken, empty or hostile archives, files it
// cannot read, missing definitions and archivers, odd configurations. A file that was
// not used stays in the inbound directory, said so in one light-red line, and the run
// ends with 65; nothing outside the configured directories changes.
#include "tests/e2e/auto_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace
{

using autotest::ApplySection;
using autotest::AttributeOfRow;
using autotest::AutoRunTest;
using autotest::Member;
using autotest::SampleDiff;
using autotest::SampleList;
using autotest::StoredZip;

// Takes the unpacked file into the nodelist directory.
const std::vector<std::string> TakeSection = {
    "INBOUND=C:\\FIDO\\IN",
    "NODELIST=C:\\FIDO\\NL",
    "NODEDIFF=NODEDIFF.*",
    "KILLDIFF=YES",
    "ENDDIFF",
};

struct BadCase {
	const char *what;
	std::function<void()> prepare;
	int exit_code;
	std::string red_line; // empty: none expected
	bool inbound_kept;
	std::vector<std::string> nodelist_dir;
};

class BadInputTest : public AutoRunTest
{
protected:
	void Reset()
	{
		for (const char *dir : {"FIDO/IN", "FIDO/NL", "FIDO/!99"}) {
			testsupport::RemoveHostTree(Host(dir));
		}
		testsupport::MakeHostDir(Host("FIDO/IN"));
		testsupport::MakeHostDir(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", SampleList());
		ASSERT_EQ(WriteDataFiles({"--debian"}), 0);
		Config(ApplySection);
	}
	void Check(const BadCase &c)
	{
		SCOPED_TRACE(c.what);
		Reset();
		c.prepare();
		const std::vector<std::string> inbound = Names("FIDO/IN");
		const std::vector<std::string> outside = Names("");
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out;
		EXPECT_TRUE(r.err.ends_with("Done!\n")) << r.err;
		if (!c.red_line.empty()) {
			EXPECT_NE(r.err.find("\n" + c.red_line + "\n"), std::string::npos) << r.err;
			EXPECT_EQ(AttributeOfRow(r.dump, c.red_line), "0C");
		}
		EXPECT_EQ(Names("FIDO/IN"), c.inbound_kept ? inbound : std::vector<std::string>{});
		EXPECT_EQ(Names("FIDO/NL"), c.nodelist_dir);
		EXPECT_FALSE(Exists("FIDO/!99"));
		EXPECT_EQ(Names(""), outside);
		// The run lock's file stays, for the next run to lock.
		EXPECT_EQ(Names("FIDO"), (std::vector<std::string>{"IN", "KORVEL.CFG", "KORVEL.EXE",
		                                                   "KORVEL.LCK", "NL"}));
	}
};

TEST_F(BadInputTest, ArchivesThatGiveNothingUsableKeepTheInboundFile)
{
	const std::string not_used = "  NODEDIFF.Z41 not used! Kept in the inbound directory.";
	Write("SECRET.TXT", SampleDiff()); // would apply, if a link were followed to it
	const BadCase cases[] = {
	    {"empty archive",
	     [&] { Write("FIDO/IN/NODEDIFF.Z41", StoredZip({})); },
	     65,
	     not_used,
	     true,
	     {"NODELIST.334"}},
	    {"corrupt archive",
	     [&] { Write("FIDO/IN/NODEDIFF.Z41", "PK\x03\x04" + std::string(100, '\x7F')); },
	     65,
	     not_used,
	     true,
	     {"NODELIST.334"}},
	    {"link in the archive",
	     [&] {
		     Write("FIDO/IN/NODEDIFF.Z41",
		           StoredZip({{"NODEDIFF.341", Host("SECRET.TXT"), true}}));
	     },
	     65,
	     "  NODEDIFF.Z41 unpacked to no plain file! Kept in the inbound directory.",
	     true,
	     {"NODELIST.334"}},
	    {"archiver missing",
	     [&] {
		     ASSERT_EQ(WriteDataFiles({"ZIP=NOSUCHZIP -o"}), 0);
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	     },
	     65,
	     not_used,
	     true,
	     {"NODELIST.334"}},
	    {"out of sequence",
	     [&] {
		     Write("FIDO/NL/NODELIST.334", ";A another first line\r\n" + SampleList());
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	     },
	     65,
	     not_used,
	     true,
	     {"NODELIST.334"}},
	    {"no numbered edition of the target",
	     [&] {
		     testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.334"));
		     Write("FIDO/NL/NODELIST.ZIP", "x");
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	     },
	     65,
	     not_used,
	     true,
	     {"NODELIST.ZIP"}},
	    {"read-only inbound file",
	     [&] {
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", SampleDiff()}}));
		     testsupport::SetHostReadOnly(Host("FIDO/IN/NODEDIFF.Z41"), true);
	     },
	     65,
	     "  Copy of NODEDIFF.Z41 failed! Kept in the inbound directory.",
	     true,
	     {"NODELIST.334"}},
	    // unzip drops the climbing parts: the member lands in the work directory.
	    {"member climbing out with ..",
	     [&] {
		     Write("FIDO/IN/NODEDIFF.Z41",
		           StoredZip({{"../../NODEDIFF.341", SampleDiff()}}));
	     },
	     0,
	     "",
	     false,
	     {"NODELIST.341"}},
	    {"member in a subdirectory",
	     [&] {
		     Write("FIDO/IN/NODEDIFF.Z41",
		           StoredZip({{"NL/", ""}, {"NL/NODEDIFF.341", SampleDiff()}}));
	     },
	     0,
	     "",
	     false,
	     {"NODELIST.341"}},
	};
	for (const BadCase &c : cases) {
		Check(c);
	}
	EXPECT_EQ(Read("SECRET.TXT"), SampleDiff());
}

TEST_F(BadInputTest, WhatTheTakeOverSectionMakesOfOddArchives)
{
	const BadCase cases[] = {
	    // A name that is no DOS name is used under its alias.
	    {"member with a long name",
	     [&] {
		     Config(TakeSection);
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"nodediff.341.txt", SampleDiff()}}));
	     },
	     0,
	     "",
	     false,
	     {"NODEDI~1.TXT", "NODELIST.334"}},
	    {"a type without a definition is taken as it is",
	     [&] {
		     Config(TakeSection);
		     ASSERT_EQ(WriteDataFiles({"ZIP=UNZIP -o -j"}), 0);
		     Write("FIDO/IN/NODEDIFF.A41", "\x1A\x08"
		                                   "crunched data");
	     },
	     0,
	     "",
	     false,
	     {"NODEDIFF.A41", "NODELIST.334"}},
	};
	for (const BadCase &c : cases) {
		Check(c);
	}
	EXPECT_EQ(Read("FIDO/NL/NODEDIFF.A41"), "\x1A\x08"
	                                        "crunched data");

	// Of several files only the first found is used; the others go with the work
	// directory.
	Reset();
	Config(TakeSection);
	Write("FIDO/IN/NODEDIFF.Z41",
	      StoredZip({{"NODEDIFF.341", SampleDiff()}, {"README.TXT", "read me"}}));
	// Long names too: each alias stays with its file while the others are deleted.
	Write(
	    "FIDO/IN/NODEDIFF.Z42",
	    StoredZip({{"nodediff.a.txt", "a"}, {"nodediff.b.txt", "b"}, {"nodediff.c.txt", "c"}}));
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	const std::vector<std::string> nl = Names("FIDO/NL");
	const std::set<std::string> got(nl.begin(), nl.end());
	EXPECT_EQ(got.size(), 3u);
	EXPECT_TRUE(got.count("NODEDIFF.341") != got.count("README.TXT"));
	EXPECT_EQ(std::count_if(nl.begin(), nl.end(),
	                        [](const std::string &n) { return n.rfind("NODEDI~", 0) == 0; }),
	          1);
	EXPECT_TRUE(got.count("NODELIST.334"));
	EXPECT_FALSE(Exists("FIDO/!99"));
}

TEST_F(BadInputTest, DataFilesThatCannotBeUsed)
{
	Reset();
	Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	testsupport::SetHostReadOnly(Host("BRISKEL/DATA/ARCHIVE.DAT"), true);
	auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 69);
	EXPECT_EQ(r.err, "  Archiver data files not found!\n\nDone!\n");
	EXPECT_EQ(AttributeOfRow(r.dump, "  Archiver data files not found!"), "0C");
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z41"});
	EXPECT_FALSE(Exists("FIDO/!99"));
	testsupport::SetHostReadOnly(Host("BRISKEL/DATA/ARCHIVE.DAT"), false);

	// An ARCUTILS.DAT that is empty or shorter than a record stops the run at the first
	// archive, with the run-time error report; the work directory stays behind.
	for (const std::size_t size : {std::size_t{0}, std::size_t{100}}) {
		Write("BRISKEL/DATA/ARCUTILS.DAT", std::string(size, '\0'));
		r = RunAuto();
		EXPECT_EQ(r.exit_code, 100) << size;
		EXPECT_NE(r.out.find("Runtime error 100 at 0003:"), std::string::npos) << r.out;
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z41"});
		EXPECT_TRUE(Exists("FIDO/!99"));
	}
}

TEST_F(BadInputTest, OddConfigurations)
{
	// An empty INBOUND= and NODELIST= name the root of the current drive.
	Reset();
	Config({"INBOUND=", "NODELIST=", "NODEDIFF=NODEDIFF.*", "ENDDIFF"});
	Write("NODEDIFF.341", SampleDiff());
	auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Read("NODEDIFF.341"), SampleDiff()); // taken "into" the root it came from
	EXPECT_FALSE(Exists("FIDO/!99"));
	testsupport::RemoveHostTree(Host("NODEDIFF.341"));

	// Line feeds alone: one line, whose first key takes the rest as its value; no section.
	Reset();
	Write("FIDO/IN/NODEDIFF.341", SampleDiff());
	Write("FIDO/KORVEL.CFG", "INBOUND=C:\\FIDO\\IN\nNODELIST=C:\\FIDO\\NL\n"
	                         "NODEDIFF=NODEDIFF.*\nKILLDIFF=YES\nENDDIFF\n");
	r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "Done!\n");
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.341"});
	EXPECT_EQ(Names(""), (std::vector<std::string>{"BRISKEL", "FIDO"}));
}

} // namespace
