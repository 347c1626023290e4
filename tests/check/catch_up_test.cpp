// Catching up with the built korvel-check: three weeks across a year's end, made with the
// project's generator, the files' dates and names out of order, and a broken nodediff in
// the middle.
#include "tests/check/fixtures.h"

#include <gtest/gtest.h>

namespace
{

using checkfixtures::DiffBetween;
using checkfixtures::RunCheckOneStream;

class CatchUpTest : public testsupport::ScratchDirTest
{
protected:
	// An edition of the given day and the one a week later, from the generator.
	void Generate(const std::string &seed, const std::string &year, const std::string &day,
	              const std::string &list, const std::string &diff, const std::string &next)
	{
		testsupport::RunOptions gen;
		gen.program = KORVEL_NLGEN;
		const auto g = testsupport::RunKorvel(root_,
		                                      {"--seed", seed, "--nodes", "150", "--year",
		                                       year, "--day", day, "--list", list, "--diff",
		                                       diff, "--next", next},
		                                      gen);
		ASSERT_EQ(g.exit_code, 0) << g.err;
	}

	void SetUp() override
	{
		ScratchDirTest::SetUp();
		testsupport::MakeHostDir(Host("NL"));
		// 21 December 2025 (day 355) and its real nodediff to 28 December (day 362).
		Generate("1", "2025", "355", "NL/NODELIST.355", "NL/NODEDIFF.362", "E362");
		// The editions of 4 and 11 January 2026, each a week after an edition of its own.
		Generate("2", "2025", "362", "X362", "XD004", "E004");
		Generate("3", "2026", "4", "X004", "XD011", "E011");
		// An edition of last year numbered like one of the chain's.
		Generate("4", "2024", "11", "NL/NODELIST.011", "XD018", "X018");
		Write("NL/NODEDIFF.004", DiffBetween(Read("E362"), Read("E004")));
		Write("NL/NODEDIFF.011", DiffBetween(Read("E004"), Read("E011")));
		// Dates that say nothing about the order.
		testsupport::SetHostTime(Host("NL/NODEDIFF.362"), 2026, 1, 20);
		testsupport::SetHostTime(Host("NL/NODEDIFF.004"), 2025, 6, 1);
		testsupport::SetHostTime(Host("NL/NODEDIFF.011"), 2024, 1, 1);
		testsupport::SetHostTime(Host("NL/NODELIST.355"), 2025, 1, 1);
		testsupport::SetHostTime(Host("NL/NODELIST.011"), 2026, 2, 1);
	}

	// An edition as korvel writes it: without the final Ctrl-Z.
	std::string Written(const std::string &edition)
	{
		const std::string e = Read(edition);
		return e.substr(0, e.size() - 1);
	}
};

TEST_F(CatchUpTest, TheChainIsFoundByFirstLinesAcrossTheYearsEnd)
{
	// Last year's edition numbered like the chain's last step is never replaced: the step
	// stops, until the sysop moves it away.
	const std::string last_year = Read("NL/NODELIST.011");
	const std::string stopped =
	    "  Stopped at NODEDIFF.011: NODELIST.011 exists already and is never replaced.\n";
	const auto listed = RunCheckOneStream(root_, {"--catch-up", "NL", "--dry-run"});
	EXPECT_EQ(listed.exit_code, 73) << listed.err;
	EXPECT_EQ(listed.err, "Catching up from NODELIST.355 (dry run):\n"
	                      "  NODEDIFF.362: NODELIST.355 -> NODELIST.362, applies and verifies\n"
	                      "  NODEDIFF.004: NODELIST.362 -> NODELIST.004\n" +
	                          stopped);
	EXPECT_FALSE(Exists("NL/NODELIST.362"));

	const auto r = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(r.exit_code, 73) << r.err;
	EXPECT_NE(r.err.find("Applying NODEDIFF.362 to NODELIST.355... Done!\n"), std::string::npos)
	    << r.err;
	EXPECT_NE(r.err.find("Applying NODEDIFF.011 to NODELIST.004... Error!\n" + stopped),
	          std::string::npos)
	    << r.err;
	EXPECT_EQ(Read("NL/NODELIST.362"), Written("E362"));
	EXPECT_EQ(Read("NL/NODELIST.004"), Written("E004"));
	EXPECT_EQ(Read("NL/NODELIST.011"), last_year);

	testsupport::RemoveHostTree(Host("NL/NODELIST.011"));
	const auto moved = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(moved.exit_code, 0) << moved.err;
	EXPECT_NE(moved.err.find("Catching up from NODELIST.004:\n"), std::string::npos)
	    << moved.err;
	EXPECT_NE(
	    moved.err.find("Caught up: 1 nodediff applied, NODELIST.011 is the newest edition.\n"),
	    std::string::npos)
	    << moved.err;
	EXPECT_EQ(Read("NL/NODELIST.011"), Written("E011"));

	// Again: the newest edition is the one just written, and nothing follows it.
	const auto again = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(again.exit_code, 0);
	EXPECT_EQ(again.err, "Catching up from NODELIST.011:\nNODELIST.011 is up to date.\n");
}

// A crafted nodediff that follows the newest edition but leads to an older one, or to one
// that exists, stops the catch-up and changes nothing.
TEST_F(CatchUpTest, AStepBackInTimeOrOntoAnExistingFileStopsIt)
{
	for (const char *name : {"NL/NODEDIFF.362", "NL/NODEDIFF.004", "NL/NODEDIFF.011"}) {
		testsupport::RemoveHostTree(Host(name));
	}
	Write("NL/NODELIST.004", Written("E004")); // the newest edition
	// The edition of 28 December 2025 from a nodediff that follows that of 4 January 2026.
	Write("NL/NODEDIFF.362", DiffBetween(Read("E004"), Read("X362")));
	struct Case {
		bool edition_there; // a NODELIST.362 stands in the directory already
		std::string stopped;
		int exit_code;
	};
	const Case cases[] = {
	    {false,
	     "  Stopped at NODEDIFF.362: NODELIST.362 would be dated no later than NODELIST.004.\n",
	     65},
	    {true,
	     "  Stopped at NODEDIFF.362: NODELIST.362 exists already and is never replaced.\n", 73},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.edition_there);
		if (c.edition_there) {
			Write("NL/NODELIST.362", "an edition kept by the sysop");
		}
		for (const bool dry_run : {true, false}) {
			std::vector<std::string> args = {"--catch-up", "NL"};
			if (dry_run) {
				args.push_back("--dry-run");
			}
			const auto r = RunCheckOneStream(root_, args);
			EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
			EXPECT_TRUE(r.err.ends_with(c.stopped)) << r.err;
		}
		EXPECT_EQ(Exists("NL/NODELIST.362"), c.edition_there);
		if (c.edition_there) {
			EXPECT_EQ(Read("NL/NODELIST.362"), "an edition kept by the sysop");
		}
	}
}

TEST_F(CatchUpTest, ItStopsAtABrokenNodediffAndKeepsWhatWasWritten)
{
	std::string broken = Read("NL/NODEDIFF.004");
	const std::size_t at = broken.find("\r\n,", broken.find("\r\nA")) + 8;
	broken[at] = static_cast<char>(broken[at] == 'x' ? 'y' : 'x');
	Write("NL/NODEDIFF.004", broken);
	const std::string last_year = Read("NL/NODELIST.011");

	const auto r = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(r.exit_code, 65) << r.err;
	EXPECT_NE(r.err.find("Applying NODEDIFF.004 to NODELIST.362... Error!\n"
	                     "NODELIST.004 would have a wrong checksum: "),
	          std::string::npos)
	    << r.err;
	EXPECT_NE(r.err.find("  Stopped at NODEDIFF.004: its result does not verify.\n"),
	          std::string::npos)
	    << r.err;
	EXPECT_EQ(Read("NL/NODELIST.362"), Written("E362"));
	EXPECT_FALSE(Exists("NL/NODELIST.004"));
	EXPECT_EQ(Read("NL/NODELIST.011"), last_year);

	// A nodediff that stops short does not apply at all.
	Write("NL/NODEDIFF.004", broken.substr(0, broken.rfind("\r\nC") + 2));
	const auto cut = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(cut.exit_code, 65) << cut.err;
	EXPECT_NE(cut.err.find("Catching up from NODELIST.362:\n"), std::string::npos) << cut.err;
	EXPECT_NE(cut.err.find("  Stopped at NODEDIFF.004: it does not apply to NODELIST.362, "
	                       "possible corrupt nodediff.\n"),
	          std::string::npos)
	    << cut.err;
}

TEST_F(CatchUpTest, TwoNodediffsForOneEditionStopIt)
{
	Write("NL/NODEDIFF.363", Read("NL/NODEDIFF.362"));
	const auto r = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(r.exit_code, 65);
	EXPECT_NE(r.err.find(" both follow NODELIST.355: stopped.\n"), std::string::npos) << r.err;
	EXPECT_FALSE(Exists("NL/NODELIST.362"));
	EXPECT_FALSE(Exists("NL/NODELIST.363"));
}

// What the chain cannot reach is named: packed nodediffs, which korvel -AUTO unpacks, and
// the first edition missing before the newest nodediff.
TEST_F(CatchUpTest, PackedNodediffsAndAGapAreNamed)
{
	const std::string z04 = Read("NL/NODEDIFF.004");
	const std::string z011 = Read("NL/NODEDIFF.011");
	testsupport::RemoveHostTree(Host("NL/NODEDIFF.004"));
	Write("NL/NODEDIFF.Z04", "PK\x03\x04" + z04);

	const auto listed = RunCheckOneStream(root_, {"--catch-up", "NL", "--dry-run"});
	EXPECT_EQ(listed.exit_code, 75) << listed.err;
	EXPECT_EQ(listed.err, "Catching up from NODELIST.355 (dry run):\n"
	                      "  NODEDIFF.362: NODELIST.355 -> NODELIST.362, applies and verifies\n"
	                      "  NODEDIFF.Z04 is packed: korvel -AUTO unpacks it\n"
	                      "1 nodediff would be applied; NODELIST.362 would be the newest "
	                      "edition.\n"
	                      "  NODEDIFF.011 needs the edition of day 004 of 2026; the chain here "
	                      "ends at NODELIST.362.\n");

	// Once caught up, the packed one is named instead of the list being up to date.
	testsupport::RemoveHostTree(Host("NL/NODEDIFF.011"));
	EXPECT_EQ(RunCheckOneStream(root_, {"--catch-up", "NL"}).exit_code, 0);
	const auto again = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(again.exit_code, 0);
	EXPECT_EQ(again.err, "Catching up from NODELIST.362:\n"
	                     "  NODEDIFF.Z04 is packed: korvel -AUTO unpacks it\n");

	// With no step to take, a gap is named and the list not said to be up to date.
	testsupport::RemoveHostTree(Host("NL/NODEDIFF.Z04"));
	Write("NL/NODEDIFF.011", z011);
	const auto stuck = RunCheckOneStream(root_, {"--catch-up", "NL"});
	EXPECT_EQ(stuck.exit_code, 75) << stuck.err;
	EXPECT_EQ(stuck.err, "Catching up from NODELIST.362:\n"
	                     "  NODEDIFF.011 needs the edition of day 004 of 2026; the chain here "
	                     "ends at NODELIST.362.\n");
}

TEST_F(CatchUpTest, NothingToStartFrom)
{
	EXPECT_EQ(RunCheckOneStream(root_, {"--catch-up", "NOWHERE"}).exit_code, 66);
	testsupport::MakeHostDir(Host("EMPTY"));
	const auto r = RunCheckOneStream(root_, {"--catch-up", "EMPTY"});
	EXPECT_EQ(r.exit_code, 66);
	EXPECT_EQ(r.err, "  No edition in EMPTY verifies: nothing to catch up from.\n");
}

} // namespace
