// What the automatic run installs, on real weekly updates zipped by the Debian zip: a full
// list only when it is an edition that verifies and replaces nothing newer; a nodediff
// whose checksum field is damaged refused as a wrong checksum; a nodediff that came late
// not needed; line feeds alone and a line too long named as such. And the command line
// refusing an older edition over a newer one.
#include "tests/e2e/auto_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utime.h>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;

// The real weeks used: 21 to 28 November 2025 (day 325 to 332), 25 November to 2 December
// 2022 (day 329 to 336), and three weeks of 2023 (days 048, 055, 062, 069).
struct RealWeek {
	std::string list, diff, next; // the files' contents
};

bool ReadWeek(const std::string &folder, const std::string &from, const std::string &to,
              RealWeek &w)
{
	const fs::path dir = fs::path(testsupport::RealNodelistData()) / folder;
	if (testsupport::RealNodelistData().empty() || !fs::exists(dir / ("NODELIST." + from))) {
		return false;
	}
	w.list = testsupport::ReadHostFile((dir / ("NODELIST." + from)).string());
	w.diff = testsupport::ReadHostFile((dir / ("NODEDIFF." + to)).string());
	const std::string next = testsupport::ReadHostFile((dir / ("expected." + to)).string());
	w.next = next.substr(0, next.size() - 1); // as korvel writes it: no final Ctrl-Z
	return !w.list.empty() && !w.diff.empty() && !w.next.empty();
}

std::string FirstLine(const std::string &text)
{
	return text.substr(0, text.find("\r\n"));
}

// The text with its last checksum digit on the first line made a letter.
std::string LetterInChecksum(std::string text)
{
	text[text.find("\r\n") - 1] = 'l';
	return text;
}

std::string LineFeedsAlone(const std::string &text)
{
	std::string out;
	for (const char ch : text) {
		if (ch != '\r') {
			out += ch;
		}
	}
	return out;
}

struct Case {
	const char *what;
	std::function<void()> prepare; // the nodelist and inbound directories, KORVEL.CFG
	int exit_code;
	std::string line; // the run writes it as a line
	std::vector<std::string> nl, in;
};

class InstalledTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		if (!autotest::HostHas("zip") || !autotest::HostHas("unzip")) {
			GTEST_FAIL()
			    << "zip and unzip are not installed (scripts/test.sh installs them)";
		}
		if (!ReadWeek("tqwnet-2025-11-21_to_2025-11-28__c95ab8c3", "325", "332", w25_) ||
		    !ReadWeek("tqwnet-2022-11-25_to_2022-12-02__1ea0e6cd", "329", "336", w22_) ||
		    !ReadWeek("tqwnet-2023-02-17_to_2023-02-24__2f7fd146", "048", "055", w23a_) ||
		    !ReadWeek("tqwnet-2023-02-24_to_2023-03-03__d8e80f9d", "055", "062", w23b_) ||
		    !ReadWeek("tqwnet-2023-03-03_to_2023-03-10__2415c66e", "062", "069", w23c_)) {
			GTEST_SKIP() << "no real nodelist data beside the checkout";
		}
	}
	// Empty inbound and nodelist directories.
	void Clear()
	{
		for (const char *dir : {"FIDO/IN", "FIDO/NL"}) {
			testsupport::RemoveHostTree(Host(dir));
			testsupport::MakeHostDir(Host(dir));
		}
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LAT"));
	}
	// The text as the member name of a ZIP archive written by zip, into the inbound
	// directory as archive.
	void Zipped(const std::string &member, const std::string &text, const std::string &archive)
	{
		Write("PACK/" + member, text);
		ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "P.ZIP", member}), 0);
		Write("FIDO/IN/" + archive, Read("PACK/P.ZIP"));
		testsupport::RemoveHostTree(Host("PACK"));
	}
	static std::vector<std::string> FullListSection(bool verify)
	{
		std::vector<std::string> cfg = {"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL",
		                                "NODEDIFF=NODELIST.Z*", "KILLDIFF=YES"};
		if (!verify) {
			cfg.emplace_back("VERIFY=NO");
		}
		cfg.emplace_back("ENDDIFF");
		return cfg;
	}
	static std::vector<std::string> DiffSection(bool kill_diff)
	{
		return {"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL",
		        "NODEDIFF=NODEDIFF.*",  "DIFFFILE=YES",
		        "TARGETLIST=NODELIST",  kill_diff ? "KILLDIFF=YES" : "",
		        "KILLOLDLIST=YES",      "ENDDIFF"};
	}
	// Each case from empty inbound and nodelist directories: the exit code, the line that
	// says why, and what stays in each directory; what stays of the editions there before
	// stays byte for byte.
	void RunCases(const Case *cases, std::size_t count)
	{
		for (std::size_t i = 0; i < count; ++i) {
			const Case &c = cases[i];
			SCOPED_TRACE(c.what);
			Clear();
			c.prepare();
			std::map<std::string, std::string> before;
			for (const std::string &n : Names("FIDO/NL")) {
				before[n] = Read("FIDO/NL/" + n);
			}
			const testsupport::RunResult r = RunAuto();
			EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out;
			EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << r.err;
			EXPECT_EQ(Names("FIDO/NL"), c.nl);
			EXPECT_EQ(Names("FIDO/IN"), c.in);
			for (const auto &[n, text] : before) {
				if (std::find(c.nl.begin(), c.nl.end(), n) != c.nl.end()) {
					EXPECT_TRUE(Read("FIDO/NL/" + n) == text)
					    << n << " changed";
				}
			}
			EXPECT_FALSE(Exists("FIDO/!99"));
		}
	}
	RealWeek w25_, w22_, w23a_, w23b_, w23c_;
};

TEST_F(InstalledTest, AFullListIsTakenOnlyWhenItIsAnEditionThatVerifies)
{
	const std::string good = w25_.list; // NODELIST.325, the current edition
	const std::string cut = w25_.next.substr(0, 20000);
	const auto current = [&] { Write("FIDO/NL/NODELIST.325", good); };
	// The current edition, and a full list of day 332 zipped as NODELIST.Z32.
	const auto ListArrives = [&](const std::string &text, bool verify) {
		return [&, text, verify] {
			current();
			Config(FullListSection(verify));
			Zipped("NODELIST.332", text, "NODELIST.Z32");
		};
	};
	const std::string stated = FirstLine(w25_.next).substr(FirstLine(w25_.next).rfind(' ') + 1);
	const std::string whole_crc = stated; // the real edition verifies
	const Case cases[] = {
	    {"the real full list is taken",
	     ListArrives(w25_.next, true),
	     0,
	     "Extracting from archive: NODELIST.Z32...",
	     {"NODELIST.325", "NODELIST.332"},
	     {}},
	    {"a full list cut at 20,000 bytes",
	     ListArrives(cut, true),
	     65,
	     ", its first line says " + stated,
	     {"NODELIST.325"},
	     {"NODELIST.Z32"}},
	    {"a file under a list's name that is no archive and no list",
	     [&] {
		     current();
		     Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.*",
		             "KILLDIFF=YES", "VERIFY=NO", "ENDDIFF"});
		     Write("FIDO/IN/NODELIST.ZZZ",
		           "Dear sysop,\r\nthis is no nodelist at all.\r\n");
	     },
	     65,
	     "  NODELIST.ZZZ is no nodelist edition: its first line gives no day number.",
	     {"NODELIST.325"},
	     {"NODELIST.ZZZ"}},
	    {"a checksum field with a letter",
	     ListArrives(LetterInChecksum(w25_.next), true),
	     65,
	     "  NODELIST.332 would have checksum " + whole_crc + ", its first line says " +
	         stated.substr(0, stated.size() - 1) + "l",
	     {"NODELIST.325"},
	     {"NODELIST.Z32"}},
	    {"line feeds alone",
	     ListArrives(LineFeedsAlone(w25_.next), false),
	     65,
	     "  NODELIST.332 has line feeds alone as its line ends, not CR LF: it is no nodelist "
	     "edition.",
	     {"NODELIST.325"},
	     {"NODELIST.Z32"}},
	    {"VERIFY=NO takes the cut list with a warning",
	     ListArrives(cut, false),
	     0,
	     ", its first line says " + stated + ": NODELIST.332 kept, as verification is off",
	     {"NODELIST.325", "NODELIST.332"},
	     {}},
	    // The 2022 edition of day 336 over a 2025 edition of that number.
	    {"an older list over a newer edition",
	     [&] {
		     Write("FIDO/NL/NODELIST.336", w25_.next);
		     Config(FullListSection(true));
		     Zipped("NODELIST.336", w22_.next, "NODELIST.Z36");
	     },
	     65,
	     "  NODELIST.336 is of day 332 of 2025, newer than NODELIST.336 from NODELIST.Z36, of "
	     "day 336 of 2022: not replaced.",
	     {"NODELIST.336"},
	     {"NODELIST.Z36"}},
	};
	RunCases(cases, std::size(cases));
	// The one taken is the real edition, byte for byte.
	Clear();
	Config(FullListSection(true));
	Zipped("NODELIST.332", w25_.next, "NODELIST.Z32");
	EXPECT_EQ(RunAuto().exit_code, 0);
	EXPECT_TRUE(Read("FIDO/NL/NODELIST.332") == w25_.next);
}

TEST_F(InstalledTest, NodediffsThatCannotBeUsedAreNamedForWhatTheyAre)
{
	// One added line of the week made 300 characters long: cut by the line rules.
	std::string long_diff = w25_.diff;
	const std::size_t a_line = long_diff.find("\r\n,", long_diff.find("\r\nA")) + 2;
	const std::size_t a_end = long_diff.find("\r\n", a_line);
	long_diff.insert(a_end, std::string(300 - (a_end - a_line), 'x'));
	const auto line_number =
	    1 + std::count(long_diff.begin(), long_diff.begin() + static_cast<long>(a_line), '\n');
	const std::string stated = FirstLine(w25_.next).substr(FirstLine(w25_.next).rfind(' ') + 1);
	std::string letter_diff = w25_.diff;
	const std::string new_first = FirstLine(w25_.next);
	const std::size_t at = letter_diff.find(new_first);
	ASSERT_NE(at, std::string::npos);
	letter_diff[at + new_first.size() - 1] = 'l';
	// The edition of day 325, and a nodediff to day 332 zipped as NODEDIFF.Z32.
	const auto DiffArrives = [&](const std::string &list, const std::string &diff) {
		return [&, list, diff] {
			Write("FIDO/NL/NODELIST.325", list);
			Config(DiffSection(true));
			Zipped("NODEDIFF.332", diff, "NODEDIFF.Z32");
		};
	};
	const Case cases[] = {
	    {"a checksum field with a letter",
	     DiffArrives(w25_.list, letter_diff),
	     65,
	     "  NODELIST.332 would have checksum " + stated + ", its first line says " +
	         stated.substr(0, stated.size() - 1) + "l",
	     {"NODELIST.325"},
	     {"NODEDIFF.Z32"}},
	    {"a nodediff with line feeds alone",
	     DiffArrives(w25_.list, LineFeedsAlone(w25_.diff)),
	     65,
	     "  NODEDIFF.332 has line feeds alone as its line ends, not CR LF: it cannot be "
	     "applied.",
	     {"NODELIST.325"},
	     {"NODEDIFF.Z32"}},
	    {"an edition with line feeds alone",
	     DiffArrives(LineFeedsAlone(w25_.list), w25_.diff),
	     65,
	     "  NODELIST.325 has line feeds alone as its line ends, not CR LF: NODEDIFF.332 "
	     "cannot be applied to it.",
	     {"NODELIST.325"},
	     {"NODEDIFF.Z32"}},
	    {"a line longer than 255 characters",
	     DiffArrives(w25_.list, long_diff),
	     65,
	     "  Line " + std::to_string(line_number) +
	         " of NODEDIFF.332 has 300 characters, more than 255: cut to them, NODELIST.332 "
	         "would not carry its checksum.",
	     {"NODELIST.325"},
	     {"NODEDIFF.Z32"}},
	    // The 2022 nodediff 329 to 336 beside a 2025 edition numbered 336: it came late.
	    {"an older nodediff beside a newer edition",
	     [&] {
		     Write("FIDO/NL/NODELIST.329", w22_.list);
		     Write("FIDO/NL/NODELIST.336", w25_.next);
		     Config(DiffSection(true));
		     Zipped("NODEDIFF.336", w22_.diff, "NODEDIFF.Z36");
	     },
	     0,
	     "NODEDIFF.336 not needed: NODELIST.336 here, of day 332 of 2025, is newer than the "
	     "edition it makes, of day 336 of 2022.",
	     {"NODELIST.329", "NODELIST.336"},
	     {}},
	    {"a late nodediff after its successor",
	     [&] {
		     Write("FIDO/NL/NODELIST.062", w23b_.next);
		     Config(DiffSection(true));
		     Zipped("NODEDIFF.055", w23a_.diff, "NODEDIFF.Z55");
	     },
	     0,
	     "NODEDIFF.055 not needed: NODELIST.062 here, of day 062 of 2023, is newer than the "
	     "edition it makes, of day 055 of 2023.",
	     {"NODELIST.062"},
	     {}},
	    {"a gap stays a failure",
	     [&] {
		     Write("FIDO/NL/NODELIST.048", w23a_.list);
		     Config(DiffSection(true));
		     Zipped("NODEDIFF.069", w23c_.diff, "NODEDIFF.Z69");
	     },
	     65,
	     "  NODEDIFF.069 needs the edition of day 062 of 2023; the newest here is NODELIST.048",
	     {"NODELIST.048"},
	     {"NODEDIFF.Z69"}},
	    {"a late one beside the weeks it missed",
	     [&] {
		     Write("FIDO/NL/NODELIST.055", w23a_.next);
		     Config(DiffSection(true));
		     Zipped("NODEDIFF.055", w23a_.diff, "NODEDIFF.Z55");
		     Zipped("NODEDIFF.062", w23b_.diff, "NODEDIFF.Z62");
		     Zipped("NODEDIFF.069", w23c_.diff, "NODEDIFF.Z69");
	     },
	     0,
	     "Applying NODEDIFF.069 to NODELIST.062... Done!",
	     {"NODELIST.069"},
	     {}},
	};
	RunCases(cases, std::size(cases));
}

// KILLDIFF=NO keeps a late nodediff: said once, then passed over while it stays as it is,
// and said again once it changes. None of it makes the run fail.
TEST_F(InstalledTest, AKeptLateNodediffIsSaidOnce)
{
	Clear();
	Write("FIDO/NL/NODELIST.062", w23b_.next);
	Config(DiffSection(false));
	Zipped("NODEDIFF.055", w23a_.diff, "NODEDIFF.Z55");
	const std::string line = "NODEDIFF.055 not needed: NODELIST.062 here, of day 062 of 2023, "
	                         "is newer than the edition it makes, of day 055 of 2023.\n";
	const auto first = RunAuto();
	EXPECT_EQ(first.exit_code, 0) << first.err;
	EXPECT_NE(first.err.find(line), std::string::npos) << first.err;
	EXPECT_EQ(autotest::AttributeOfRow(first.dump, line.substr(0, 80)), "07");
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z55"});
	EXPECT_TRUE(Exists("FIDO/KORVEL.LAT"));
	const std::string log = Read("FIDO/KORVEL.LOG");
	EXPECT_NE(log.find("done: 1 file found, 0 used, 1 not needed, 0 kept"), std::string::npos)
	    << log;

	const auto second = RunAuto();
	EXPECT_EQ(second.exit_code, 0) << second.err;
	EXPECT_EQ(second.err, "Done!\n");
	EXPECT_NE(Read("FIDO/KORVEL.LOG").find("passed over NODEDIFF.Z55 in C:\\FIDO\\IN"),
	          std::string::npos);
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z55"});
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.062"});

	// Delivered again, with another time: said again.
	struct utimbuf times {
		1000000000, 1000000000
	};
	ASSERT_EQ(::utime(Host("FIDO/IN/NODEDIFF.Z55").c_str(), &times), 0);
	const auto third = RunAuto();
	EXPECT_EQ(third.exit_code, 0) << third.err;
	EXPECT_NE(third.err.find(line), std::string::npos) << third.err;

	// Gone from the inbound directory: forgotten.
	testsupport::RemoveHostTree(Host("FIDO/IN/NODEDIFF.Z55"));
	EXPECT_EQ(RunAuto().exit_code, 0);
	EXPECT_FALSE(Exists("FIDO/KORVEL.LAT"));
}

// On the command line and under -FORCE an older edition never replaces a newer one of its
// name: the 2022 nodediff 329 to 336 beside the 2025 edition numbered 336.
TEST_F(InstalledTest, TheCommandLineNeverReplacesANewerEdition)
{
	const std::string line =
	    "  NODELIST.336 is of day 332 of 2025, newer than the new edition, "
	    "of day 336 of 2022: not replaced.\n";
	for (const bool force : {false, true}) {
		SCOPED_TRACE(force ? "-FORCE" : "explicit");
		Clear();
		Write("FIDO/NL/NODELIST.336", w25_.next);
		Write("FIDO/NL/NODELIST.329", w22_.list);
		Write("FIDO/NL/NODEDIFF.336", w22_.diff);
		testsupport::SetHostTime(Host("FIDO/NL/NODELIST.336"), 2025, 12, 1);
		testsupport::SetHostTime(Host("FIDO/NL/NODELIST.329"), 2026, 1, 1);
		testsupport::RunOptions options;
		options.cwd_relative = "FIDO/NL";
		const auto r = testsupport::RunKorvel(
		    root_,
		    force ? std::vector<std::string>{"-FORCE"}
		          : std::vector<std::string>{"NODEDIFF.336", "NODELIST.329"},
		    options);
		EXPECT_EQ(r.exit_code, 65) << r.err;
		EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
		EXPECT_TRUE(Read("FIDO/NL/NODELIST.336") == w25_.next);
		EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{
		                                "NODEDIFF.336", "NODELIST.329", "NODELIST.336"}));
	}
}

// On the command line a nodediff with line feeds alone is out of sequence, and the line
// after says why.
TEST_F(InstalledTest, TheCommandLineNamesLineFeedsAlone)
{
	Clear();
	Write("FIDO/NL/NODELIST.325", w25_.list);
	Write("FIDO/NL/NODEDIFF.332", LineFeedsAlone(w25_.diff));
	testsupport::RunOptions options;
	options.cwd_relative = "FIDO/NL";
	const auto r = testsupport::RunKorvel(root_, {"NODEDIFF.332", "NODELIST.325"}, options);
	EXPECT_EQ(r.exit_code, 75) << r.err;
	EXPECT_EQ(r.err, "  NodeDiff file is out of sequence with NodeList file!\n"
	                 "  NODEDIFF.332 has line feeds alone as its line ends, not CR LF!\n\n");
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODEDIFF.332", "NODELIST.325"}));
}

} // namespace
