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

// count sections of two lines each, the first the only one that finds a file.
std::string ManySections(int count)
{
	std::string text;
	for (int i = 0; i < count; ++i) {
		text += (i == 0 ? "NODEDIFF=NODEDIFF.*\r\n" : "NODEDIFF=NONE." + std::to_string(i) + "\r\n");
		text += "ENDDIFF\r\n";
	}
	return text;
}

class BadInputTest : public AutoRunTest
{
protected:
	void Reset() { FreshWeek(); }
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
			// A line longer than the screen's 80 columns goes on in the next row.
			EXPECT_EQ(AttributeOfRow(r.dump, c.red_line.substr(0, 80)), "0C");
		}
		EXPECT_EQ(Names("FIDO/IN"), c.inbound_kept ? inbound : std::vector<std::string>{});
		EXPECT_EQ(Names("FIDO/NL"), c.nodelist_dir);
		EXPECT_FALSE(Exists("FIDO/!99"));
		EXPECT_EQ(Names(""), outside);
		// The run lock's file stays, for the next run to lock; the run log; the files
		// refused, remembered for the next run; the run's report.
		std::vector<std::string> home = Names("FIDO");
		std::erase(home, "KORVEL.REF");
		EXPECT_EQ(home, (std::vector<std::string>{"IN", "KORVEL.CFG", "KORVEL.EXE", "KORVEL.LCK",
		                                          "KORVEL.LOG", "KORVEL.RPT", "NL"}));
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
	     "  NODEDIFF.341 needs the edition of day 334 of 2024; the newest here is NODELIST.334",
	     true,
	     {"NODELIST.334"}},
	    {"no numbered edition of the target",
	     [&] {
		     testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.334"));
		     Write("FIDO/NL/NODELIST.ZIP", "x");
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	     },
	     65,
	     "  NODEDIFF.341 needs the edition of day 334 of 2024; there is none here",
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
	    // Used raw, an archive would be taken for the list itself.
	    {"a type without a definition",
	     [&] {
		     Config(TakeSection);
		     ASSERT_EQ(WriteDataFiles({"ZIP=UNZIP -o -j"}), 0);
		     Write("FIDO/IN/NODEDIFF.A41", "\x1A\x08"
		                                   "crunched data");
	     },
	     65,
	     "  No ARC archiver in ARCUTILS.DAT! NODEDIFF.A41 kept in the inbound directory.",
	     true,
	     {"NODELIST.334"}},
	    {"an archive's name and no signature Korvel knows",
	     [&] {
		     Config(TakeSection);
		     Write("FIDO/IN/NODEDIFF.Z41", "\x1A\x0C"
		                                   "a newer archiver's data");
	     },
	     65,
	     "  NODEDIFF.Z41 is no archive Korvel knows! Kept in the inbound directory.",
	     true,
	     {"NODELIST.334"}},
	    {"a plain nodediff under a numbered name is used as it is",
	     [&] {
		     Config(TakeSection);
		     Write("FIDO/IN/NODEDIFF.341", SampleDiff());
	     },
	     0,
	     "",
	     false,
	     {"NODEDIFF.341", "NODELIST.334"}},
	};
	for (const BadCase &c : cases) {
		Check(c);
	}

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
	EXPECT_EQ(r.err, "  Archiver data files not found!\n  Looked for in C:\\BRISKEL\\DATA (" +
	                     Host("BRISKEL/DATA") + "): ARCHIVE.DAT is read-only.\n\nDone!\n");
	EXPECT_EQ(AttributeOfRow(r.dump, "  Archiver data files not found!"), "0C");
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z41"});
	EXPECT_FALSE(Exists("FIDO/!99"));
	testsupport::SetHostReadOnly(Host("BRISKEL/DATA/ARCHIVE.DAT"), false);

	// An ARCUTILS.DAT that is empty or shorter than a record fails the archive, which
	// stays; the run goes on to its end.
	for (const std::size_t size : {std::size_t{0}, std::size_t{100}}) {
		Write("BRISKEL/DATA/ARCUTILS.DAT", std::string(size, '\0'));
		r = RunAuto();
		EXPECT_EQ(r.exit_code, 65) << size;
		EXPECT_EQ(r.out, "");
		const std::string line =
		    "  ARCUTILS.DAT cannot be read! NODEDIFF.Z41 kept in the inbound directory.";
		EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
		EXPECT_EQ(AttributeOfRow(r.dump, line), "0C");
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z41"});
		EXPECT_FALSE(Exists("FIDO/!99"));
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

	// Line feeds alone end lines as carriage returns and line feeds do.
	Reset();
	Write("FIDO/IN/NODEDIFF.341", SampleDiff());
	Write("FIDO/KORVEL.CFG", "INBOUND=C:\\FIDO\\IN\nNODELIST=C:\\FIDO\\NL\n"
	                         "NODEDIFF=NODEDIFF.*\nKILLDIFF=YES\nENDDIFF\n");
	r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODEDIFF.341", "NODELIST.334"}));
	EXPECT_EQ(Names(""), (std::vector<std::string>{"BRISKEL", "FIDO"}));
}

// A configuration that cannot drive a run says why in a light-red line, makes no
// directory, touches no file and ends with 78.
TEST_F(BadInputTest, ConfigurationsThatCannotDriveARun)
{
	struct Case {
		std::string text;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
	    {"NODELIST=C:\\FIDO\\NL\r\nNODEDIFF=NODEDIFF.*\r\n",
	     {"  KORVEL.CFG: no INBOUND= line: the inbound directory is not set!"}},
	    {"INBOUND=C:\\FIDO\\IN\r\nNODEDIFF=NODEDIFF.*\r\n",
	     {"  KORVEL.CFG: no NODELIST= line: the nodelist directory is not set!"}},
	    {"INBOUND=C:\\FIDO\\IN\r\nNODELIST=C:\\FIDO\\NL\r\n",
	     {"  KORVEL.CFG: no NODEDIFF= section: nothing to do!"}},
	    {"INBOUND=C:\\FIDO\\I\x01N\r\nNODELIST=C:\\FIDO\\N\tL\r\nNODEDIFF=X\r\n",
	     {"  KORVEL.CFG: INBOUND= holds a control character!",
	      "  KORVEL.CFG: NODELIST= holds a control character!"}},
	    {"INBOUND=C:\\FIDO\\IN\r\nNODELIST=C:\\FIDO\\NL\r\nNODEDIFF=NODEDIFF.*\r\nENDDIFF\r\n"
	     "NODEDIFF=NODE\x01DIFF.*\r\nENDDIFF\r\n",
	     {"  KORVEL.CFG: NODEDIFF= section 2: the pattern holds a control character!"}},
	    {"INBOUND=C:\\FIDO\\IN\r\nNODELIST=C:\\FIDO\\NL\r\n" + ManySections(501),
	     {"  KORVEL.CFG: line 1003: more than 500 NODEDIFF= sections!"}},
	    {std::string("\x7f"
	                 "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01\0\0\0\x60\x10",
	                 20),
	     {"  KORVEL.CFG: no INBOUND= line: the inbound directory is not set!",
	      "  KORVEL.CFG: no NODELIST= line: the nodelist directory is not set!",
	      "  KORVEL.CFG: no NODEDIFF= section: nothing to do!"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Reset();
		Write("FIDO/IN/NODEDIFF.341", SampleDiff());
		Write("FIDO/KORVEL.CFG", c.text);
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, 78);
		std::string want;
		for (const std::string &line : c.lines) {
			want += line + "\n";
			EXPECT_EQ(AttributeOfRow(r.dump, line), "0C") << line;
		}
		EXPECT_EQ(r.err, want + "\nDone!\n");
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.341"});
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.334"});
		EXPECT_EQ(Names("FIDO"),
		          (std::vector<std::string>{"IN", "KORVEL.CFG", "KORVEL.EXE", "KORVEL.LCK",
		                                    "KORVEL.LOG", "NL"}));
	}
}

// A misspelt key is named in a light-red warning and the run goes on; comments stay
// silent.
TEST_F(BadInputTest, UnknownKeysAreNamed)
{
	Reset();
	Write("FIDO/IN/NODEDIFF.341", SampleDiff());
	Config({"; INBOUND=C:\\OLD", "INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL",
	        "NODEDIF = NODEDIFF.*", "NODEDIFF=NODEDIFF.*", "  kill_diff = yes", "VERIFY = NO",
	        "ENDDIFF"});
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	for (const char *line : {"  KORVEL.CFG: line 4: unknown key NODEDIF= ignored.",
	                         "  KORVEL.CFG: line 6: unknown key KILL_DIFF= ignored."}) {
		EXPECT_NE(r.err.find(std::string(line) + "\n"), std::string::npos) << r.err;
		EXPECT_EQ(AttributeOfRow(r.dump, line), "0C") << line;
	}
	EXPECT_EQ(r.err.find("OLD"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("VERIFY"), std::string::npos) << r.err; // a keyword
	EXPECT_EQ(r.err.find("line 7"), std::string::npos) << r.err;
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.341"}); // no KILLDIFF
}

} // namespace
