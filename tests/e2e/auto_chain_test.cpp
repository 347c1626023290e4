// Missed weeks: the generator's chain of editions across a year's end, its nodediffs zipped in
// the inbound directory in any order; one automatic run applies each to the edition it
// belongs to, in chain order, and a run that was cut short is recovered by the next one.
#include "tests/check/fixtures.h"
#include "tests/e2e/auto_fixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{

using autotest::AutoRunTest;
using autotest::RunHost;
using checkfixtures::DiffBetween;

// The chain: the edition of 5 December 2025 (day 339) and the five weeks after it, to
// 9 January 2026 (day 009).
const char *const Days[] = {"339", "346", "353", "360", "002", "009"};
constexpr int Weeks = 5;

class MissedWeeksTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		Chain("GEN", "1", 150, Weeks);
		Write("FIDO/NL/NODELIST.339", Edition("339"));
		Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.*",
		        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
		        "ENDDIFF"});
	}
	// The generator's chain from the edition of day 339 of 2025, each week's nodediff and
	// edition under its own name in dir.
	void Chain(const std::string &dir, const std::string &seed, int nodes, int weeks)
	{
		testsupport::MakeHostDir(Host(dir));
		testsupport::RunOptions gen;
		gen.program = KORVEL_NLGEN;
		gen.cwd_relative = dir;
		const auto g = testsupport::RunKorvel(
		    root_,
		    {"--seed", seed, "--nodes", std::to_string(nodes), "--year", "2025", "--day",
		     "339", "--weeks", std::to_string(weeks)},
		    gen);
		ASSERT_EQ(g.exit_code, 0) << g.err;
	}
	// The generator's edition of the day (year from the day, seed of its own).
	void Generate(const std::string &seed, const std::string &year, const std::string &day,
	              const std::string &list, int nodes = 150)
	{
		testsupport::RunOptions gen;
		gen.program = KORVEL_NLGEN;
		const auto g = testsupport::RunKorvel(
		    root_,
		    {"--seed", seed, "--nodes", std::to_string(nodes), "--year", year, "--day",
		     std::to_string(std::stoi(day)), "--list", list, "--diff", "GEN/UNUSED"},
		    gen);
		ASSERT_EQ(g.exit_code, 0) << g.err;
	}
	std::string Edition(const std::string &day) const { return Read("GEN/NODELIST." + day); }
	// The edition as korvel writes it: the generator's without its final Ctrl-Z.
	std::string Written(const std::string &day) const
	{
		const std::string e = Edition(day);
		return e.substr(0, e.size() - 1);
	}
	// The nodediff of week k (1 to 5), as NODEDIFF.ddd.
	std::string Diff(int k) const
	{
		return DiffBetween(Edition(Days[k - 1]), Edition(Days[k]));
	}
	// The nodediff of week k zipped into the inbound directory as NODEDIFF.Zdd.
	void Inbound(int k)
	{
		const std::string day = Days[k];
		Write("PACK/NODEDIFF." + day, Diff(k));
		ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "P.ZIP", "NODEDIFF." + day}),
		          0);
		Write("FIDO/IN/NODEDIFF.Z" + day.substr(1), Read("PACK/P.ZIP"));
		testsupport::RemoveHostTree(Host("PACK"));
	}
	std::vector<std::string> InboundNames(const std::vector<int> &weeks) const
	{
		std::vector<std::string> names;
		for (const int k : weeks) {
			names.push_back("NODEDIFF.Z" + std::string(Days[k]).substr(1));
		}
		std::sort(names.begin(), names.end());
		return names;
	}
	std::string Applying(int k) const
	{
		return std::string("Applying NODEDIFF.") + Days[k] + " to NODELIST." + Days[k - 1] +
		       "... Done!\n";
	}
};

TEST_F(MissedWeeksTest, FiveMissedWeeksAreAppliedInChainOrderAcrossTheYearsEnd)
{
	// In reverse order, the later ones dated older, as a directory may list them.
	for (int k = Weeks; k >= 1; --k) {
		Inbound(k);
		testsupport::SetHostTime(
		    Host("FIDO/IN/NODEDIFF.Z" + std::string(Days[k]).substr(1)), 2025, 1, 10 - k);
	}
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
	std::size_t at = 0;
	for (int k = 1; k <= Weeks; ++k) {
		const std::size_t found = r.err.find(Applying(k), at);
		EXPECT_NE(found, std::string::npos) << "week " << k << "\n" << r.err;
		at = found == std::string::npos ? at : found;
	}
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.009"});
	EXPECT_TRUE(Read("FIDO/NL/NODELIST.009") == Written("009"));
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// What a section makes of nodediffs that do not all chain from the edition on hand, and
// of what an interrupted run left.
struct ChainCase {
	const char *what;
	std::vector<int> inbound;      // the weeks whose nodediff arrives zipped
	std::function<void()> prepare; // anything else on hand
	int exit_code;
	std::string line;              // what the run must write
	std::vector<std::string> kept; // the inbound files that stay
	std::string newest;            // the one edition left in the nodelist directory
};

TEST_F(MissedWeeksTest, GapsRivalsCyclesAndRecoveries)
{
	const auto nothing = [] {};
	// A nodediff from NODELIST.339 to an edition of day 350 of another net.
	const auto rival = [&] {
		Generate("77", "2025", "350", "GEN/NODELIST.350");
		Write("FIDO/IN/NODEDIFF.350", DiffBetween(Edition("339"), Edition("350")));
	};
	const ChainCase cases[] = {
	    {"a gap before the newest",
	     {1, 3, 4},
	     nothing,
	     65,
	     "  NODEDIFF.360 needs the edition of day 353 of 2025; the newest here is "
	     "NODELIST.346\n",
	     {"NODEDIFF.Z02", "NODEDIFF.Z60"},
	     "346"},
	    {"two nodediffs follow one edition",
	     {1, 2},
	     rival,
	     65,
	     "  NODEDIFF.346 and NODEDIFF.350 both follow NODELIST.339; NODEDIFF.346 was "
	     "applied, NODEDIFF.350 is kept in the inbound directory.\n",
	     {"NODEDIFF.350"},
	     "353"},
	    {"a nodediff back to the edition before",
	     {1},
	     [&] { Write("FIDO/IN/NODEDIFF.339", DiffBetween(Edition("346"), Edition("339"))); },
	     65,
	     "  NODEDIFF.339 leads back from day 346 of 2025 to day 339 of 2025: not "
	     "applied.\n",
	     {"NODEDIFF.339"},
	     "346"},
	    {"packed and unpacked alike",
	     {1, 3},
	     [&] {
		     Write("FIDO/IN/NODEDIFF.353", Diff(2));
		     Write("PACK/NODEDIFF.002", Diff(4));
		     ASSERT_EQ(RunHost(Host("PACK"), {"arj", "a", "-y", "P.ARJ", "NODEDIFF.002"}),
		               0);
		     Write("FIDO/IN/NODEDIFF.J02", Read("PACK/P.ARJ"));
		     testsupport::RemoveHostTree(Host("PACK"));
	     },
	     0,
	     Applying(4),
	     {},
	     "002"},
	    // Real archives hold such files: an edition is matched by its first line.
	    {"an edition whose number is not its day",
	     {1},
	     [&] {
		     testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.339"));
		     Write("FIDO/NL/NODELIST.332", Edition("339"));
	     },
	     0,
	     "Applying NODEDIFF.346 to NODELIST.332... Done!\n",
	     {},
	     "346"},
	    // A run ended (SIGKILL, a power cut) after the rename, before its deletions.
	    {"the new edition already written",
	     {1, 2},
	     [&] { Write("FIDO/NL/NODELIST.346", Written("346")); },
	     0,
	     "NODEDIFF.346 already applied: NODELIST.346 is here and whole.\n" + Applying(2),
	     {},
	     "353"},
	    {"the new edition written and the old one deleted",
	     {1, 2},
	     [&] {
		     testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.339"));
		     Write("FIDO/NL/NODELIST.346", Written("346"));
	     },
	     0,
	     "NODEDIFF.346 already applied: NODELIST.346 is here and whole.\n",
	     {},
	     "353"},
	    {"a cut-off edition under the new name is written again",
	     {1},
	     [&] { Write("FIDO/NL/NODELIST.346", Written("346").substr(0, 5000)); },
	     0,
	     Applying(1),
	     {},
	     "346"},
	};
	for (const ChainCase &c : cases) {
		SCOPED_TRACE(c.what);
		for (const char *dir : {"FIDO/IN", "FIDO/NL"}) {
			testsupport::RemoveHostTree(Host(dir));
			testsupport::MakeHostDir(Host(dir));
		}
		Write("FIDO/NL/NODELIST.339", Edition("339"));
		for (const int k : c.inbound) {
			Inbound(k);
		}
		c.prepare();
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out;
		EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
		EXPECT_EQ(Names("FIDO/IN"), c.kept);
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST." + c.newest});
		EXPECT_TRUE(Read("FIDO/NL/NODELIST." + c.newest) == Written(c.newest));
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
}

// Fifty weeks of nodediffs in one run: all applied, each once.
TEST_F(MissedWeeksTest, FiftyNodediffsInOneRun)
{
	Chain("GEN50", "9", 20, 50);
	Write("FIDO/NL/NODELIST.339", Read("GEN50/NODELIST.339"));
	for (const std::string &name : Names("GEN50")) {
		if (name.rfind("NODEDIFF.", 0) == 0) {
			Write("FIDO/IN/" + name, Read("GEN50/" + name));
		}
	}
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	std::size_t applied = 0;
	for (std::size_t at = 0; (at = r.err.find("... Done!\n", at)) != std::string::npos; ++at) {
		++applied;
	}
	EXPECT_EQ(applied, 50u);
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	// 350 days on: day 324 of 2026.
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.324"});
	const std::string last = Read("GEN50/NODELIST.324");
	EXPECT_TRUE(Read("FIDO/NL/NODELIST.324") == last.substr(0, last.size() - 1));
}

// Ctrl-Break while a large nodediff is applied: before the rename the new edition's
// temporary file is removed and nothing is renamed; after it, the nodediff and the old
// edition are disposed of first. Either way the next run ends with the new edition alone.
TEST_F(AutoRunTest, CtrlBreakDuringAnApplicationIsRecoveredByTheNextRun)
{
	testsupport::MakeHostDir(Host("PACK"));
	testsupport::RunOptions gen;
	gen.program = KORVEL_NLGEN;
	const auto g = testsupport::RunKorvel(root_,
	                                      {"--seed", "5", "--bytes", "40M", "--year", "2025",
	                                       "--day", "339", "--list", "FIDO/NL/NODELIST.339",
	                                       "--diff", "PACK/NODEDIFF.346", "--next", "E346"},
	                                      gen);
	ASSERT_EQ(g.exit_code, 0) << g.err;
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "P.ZIP", "NODEDIFF.346"}), 0);
	Write("FIDO/IN/NODEDIFF.Z46", Read("PACK/P.ZIP"));
	testsupport::RemoveHostTree(Host("PACK"));
	Config(autotest::ApplySection);

	testsupport::RunOptions options;
	options.interrupt_on_err = "Applying NODEDIFF.346 to NODELIST.339... ";
	const auto broken = RunAuto(options);
	EXPECT_EQ(broken.exit_code, 255) << broken.err;
	EXPECT_NE(broken.err.find("^C\n"), std::string::npos) << broken.err;
	const std::vector<std::string> nl = Names("FIDO/NL");
	if (nl == std::vector<std::string>{"NODELIST.339"}) {
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z46"});
	} else {
		// The break came after the rename: the run disposed of both first.
		EXPECT_EQ(nl, std::vector<std::string>{"NODELIST.346"});
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	}

	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.346"});
	const std::string want = Read("E346");
	EXPECT_TRUE(Read("FIDO/NL/NODELIST.346") == want.substr(0, want.size() - 1));
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// A member packed read-only is used like any other, from a directory of its own in the work
// directory, and nothing of it is left to keep the next run from making that afresh.
TEST_F(AutoRunTest, AReadOnlyMemberLeavesNothingBehind)
{
	Write("FIDO/NL/NODELIST.334", autotest::SampleList());
	Write("PACK/NODEDIFF.341", autotest::SampleDiff());
	testsupport::SetHostReadOnly(Host("PACK/NODEDIFF.341"), true);
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "P.ZIP", "NODEDIFF.341"}), 0);
	Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/P.ZIP"));
	Config(autotest::ApplySection);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
	EXPECT_FALSE(Exists("FIDO/!99"));
	EXPECT_EQ(RunAuto().exit_code, 0);
}

} // namespace
