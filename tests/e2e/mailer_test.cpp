// The mailer is never without its nodelist: with Debian's crashmail as the mailer
// (crashlist the processor, crashgetnode looking nodes up) on a real week, a compiler that
// fails once leaves the superseded edition its index points at, and the compile owed; the
// next run, with nothing new, compiles, and only then deletes it. And a mark of the
// compile owed that cannot be written stops the run before anything is deleted.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;

// The update of 23 to 30 January 2026: NODELIST.023, NODEDIFF.030; the week adds
// 1337:3/224 (Silfen_Path_BBS).
const fs::path Week = "tqwnet-2026-01-23_to_2026-01-30__883886e4";

class MailerTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		const std::string data = testsupport::RealNodelistData();
		if (data.empty() || !fs::exists(fs::path(data) / Week / "NODEDIFF.030")) {
			GTEST_SKIP() << "no real nodelist data beside the checkout";
		}
		folder_ = fs::path(data) / Week;
	}
	// Output and exit code of crashgetnode for a node, in the nodelist directory.
	std::pair<int, std::string> GetNode(const std::string &node)
	{
		const std::string out = Host("GETNODE.TXT");
		const int code = RunHost(root_, {"sh", "-c", "crashgetnode " + node + " " +
		                                                 Host("FIDO/NL") + " >" + out + " 2>&1"});
		return {code, Read("GETNODE.TXT")};
	}
	// A compile that succeeded: the nodelist directory holds the edition and crashlist's
	// own files alone, the mark of the compile owed is gone, and crashgetnode finds the
	// node, named, in an index of that edition.
	void ExpectCompiled(const std::string &edition, const std::string &node,
	                    const std::string &name)
	{
		EXPECT_EQ(Names("FIDO/NL"),
		          (std::vector<std::string>{edition, "cmnodelist.index", "cmnodelist.prefs"}));
		EXPECT_FALSE(Exists("FIDO/KORVEL.OWE"));
		const auto found = GetNode(node);
		EXPECT_EQ(found.first, 0) << found.second;
		EXPECT_NE(found.second.find(name), std::string::npos) << found.second;
		EXPECT_NE(Read("FIDO/NL/cmnodelist.index").find(edition), std::string::npos);
	}
	// A week's folder of the real chain of three (days 048 to 069 of 2023); empty when it
	// or crashmail is missing.
	static fs::path ChainWeek(const std::string &folder)
	{
		const fs::path week = fs::path(testsupport::RealNodelistData()) / folder;
		const bool crashmail = autotest::HostHas("crashlist") && autotest::HostHas("crashgetnode");
		return crashmail && fs::exists(week) ? week : fs::path();
	}
	// The section that applies the chain's nodediffs, and its processor.
	void ChainConfig(const std::string &processor)
	{
		Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.Z*",
		        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
		        "ENDDIFF", "PROCESSOR=" + processor});
	}
	// The week's real nodediff of the day, zipped into the inbound directory.
	void ChainDiffArrives(const fs::path &week, const std::string &day)
	{
		const std::string diff = "NODEDIFF." + day;
		Write("PACK/" + diff, testsupport::ReadHostFile((week / diff).string()));
		ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "D" + day + ".ZIP", diff}), 0);
		Write("FIDO/IN/NODEDIFF.Z" + day.substr(1), Read("PACK/D" + day + ".ZIP"));
	}
	fs::path folder_;
};

TEST_F(MailerTest, ACompilerThatFailsOnceLeavesTheMailerItsListUntilACompileSucceeds)
{
	if (!autotest::HostHas("crashlist") || !autotest::HostHas("crashgetnode")) {
		GTEST_SKIP() << "crashmail is not installed";
	}
	Write("FIDO/NL/NODELIST.023", testsupport::ReadHostFile((folder_ / "NODELIST.023").string()));
	testsupport::SetHostTime(Host("FIDO/NL/NODELIST.023"), 2026, 1, 23);
	Write("FIDO/NL/cmnodelist.prefs", "NODELIST\n");
	ASSERT_EQ(RunHost(Host("FIDO/NL"), {"crashlist", "."}), 0);
	ASSERT_EQ(GetNode("1337:1/0").first, 0);
	// crashlist, failing with exit status 3 while the flag file is there, after crashlist
	// itself has failed on a directory with no configuration.
	Write("FIDO/NLC/compile", "#!/bin/sh\nif [ -e " + Host("FLAG") +
	                              " ]; then crashlist \"$1/none\"; exit 3; fi\n"
	                              "exec crashlist \"$@\"\n");
	::chmod(Host("FIDO/NLC/compile").c_str(), 0755);
	Write("FLAG", "");
	Write("PACK/NODEDIFF.030", testsupport::ReadHostFile((folder_ / "NODEDIFF.030").string()));
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "D.ZIP", "NODEDIFF.030"}), 0);
	Write("FIDO/IN/NODEDIFF.Z30", Read("PACK/D.ZIP"));
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.Z*",
	        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
	        "ENDDIFF", "PROCESSOR=C:\\FIDO\\NLC\\compile C:\\FIDO\\NL"});

	const auto failed = RunAuto();
	EXPECT_EQ(failed.exit_code, 69) << failed.err;
	EXPECT_NE(failed.err.find("  A processor failed: NODELIST.023 kept for the mailer; the next "
	                          "run compiles again.\n"),
	          std::string::npos)
	    << failed.err;
	EXPECT_EQ(Names("FIDO/NL"),
	          (std::vector<std::string>{"NODELIST.023", "NODELIST.030", "cmnodelist.index",
	                                    "cmnodelist.prefs"}));
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	EXPECT_EQ(Read("FIDO/KORVEL.OWE").find("C:\\FIDO\\NL\\NODELIST.023\r\n") != std::string::npos,
	          true)
	    << Read("FIDO/KORVEL.OWE");
	// Last week's index still answers.
	const auto old_node = GetNode("1337:1/0");
	EXPECT_EQ(old_node.first, 0) << old_node.second;
	EXPECT_NE(old_node.second.find("tqwNet_R1_HQ"), std::string::npos) << old_node.second;
	EXPECT_NE(GetNode("1337:3/224").first, 0);

	::unlink(Host("FLAG").c_str());
	const auto again = RunAuto();
	EXPECT_EQ(again.exit_code, 0) << again.err;
	ExpectCompiled("NODELIST.030", "1337:3/224", "Silfen_Path_BBS");

	// The log tells each step of the owed compile, and what the compiler said when it
	// failed.
	const std::vector<std::string> log =
	    logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
	const std::string ran = "! ran C:\\FIDO\\NLC\\compile C:\\FIDO\\NL in C:\\FIDO\\NLC (" +
	                        Host("FIDO/NLC") + "): ended with exit code 3";
	const auto failure = std::find(log.begin(), log.end(), ran);
	ASSERT_GE(std::distance(failure, log.end()), 3) << ran;
	EXPECT_EQ(failure[1], "- > Failed to open " + Host("FIDO/NL") +
	                          "/none/cmnodelist.prefs for reading");
	EXPECT_EQ(failure[2], "- > Error: No such file or directory");
	const std::string mark = "C:\\FIDO\\KORVEL.OWE (" + Host("FIDO/KORVEL.OWE") + ")";
	const std::string old_list = "C:\\FIDO\\NL\\NODELIST.023 (" + Host("FIDO/NL/NODELIST.023") + ")";
	for (const std::string &line : std::vector<std::string>{
	         "- compile owed for NODELIST.030; " + old_list +
	             " goes once the processors have succeeded",
	         "! the compile stays owed: " + mark + " kept",
	         "+ an earlier run owes the compile: " + mark +
	             " stands; the processors run, and NODELIST.023 goes once they have succeeded",
	         "- deleted " + old_list + ": superseded, and the processors have succeeded",
	         "+ the compile owed is done: " + mark + " removed"}) {
		EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
	}
}

// A mark that cannot be written (a read-only file stands at its name): the run stops with
// 73 and a line before it deletes anything; the next run that can write it goes on.
TEST_F(MailerTest, AMarkThatCannotBeWrittenStopsTheRunBeforeAnythingIsDeleted)
{
	FreshWeek();
	Write("FIDO/IN/NODEDIFF.341", autotest::SampleDiff());
	Write("FIDO/KORVEL.OWE", "; an earlier run's mark\r\n");
	testsupport::SetHostReadOnly(Host("FIDO/KORVEL.OWE"), true);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 73) << r.err;
	EXPECT_NE(r.err.find("  C:\\FIDO\\KORVEL.OWE (" + Host("FIDO/KORVEL.OWE") +
	                     ") cannot be written: the compile owed would be forgotten! Nothing "
	                     "superseded is deleted; the run stops.\n"),
	          std::string::npos)
	    << r.err;
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.334", "NODELIST.341"}));
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.341"});
	EXPECT_FALSE(Exists("FIDO/!99"));

	testsupport::SetHostReadOnly(Host("FIDO/KORVEL.OWE"), false);
	const auto again = RunAuto();
	EXPECT_EQ(again.exit_code, 0) << again.err;
	EXPECT_NE(again.err.find("NODEDIFF.341 already applied"), std::string::npos) << again.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	EXPECT_FALSE(Exists("FIDO/KORVEL.OWE"));
}

// Three missed weeks in one run, crashlist the processor: the editions the run wrote on
// the way are gone before the compiler runs, so that it indexes the last one, and the
// mailer finds the last week's node once the edition it read before is deleted. A
// compiler that fails first is told to have kept only that edition.
TEST_F(MailerTest, ACatchUpOfThreeWeeksLeavesTheCompilerOnlyTheLastEdition)
{
	const fs::path first = ChainWeek("tqwnet-2023-02-17_to_2023-02-24__2f7fd146");
	if (first.empty()) {
		GTEST_SKIP() << "no crashmail, or no real three-week chain beside the checkout";
	}
	Write("FIDO/NL/NODELIST.048", testsupport::ReadHostFile((first / "NODELIST.048").string()));
	testsupport::SetHostTime(Host("FIDO/NL/NODELIST.048"), 2023, 2, 17);
	Write("FIDO/NL/cmnodelist.prefs", "NODELIST\n");
	ASSERT_EQ(RunHost(Host("FIDO/NL"), {"crashlist", "."}), 0);
	const std::vector<std::pair<std::string, std::string>> weeks = {
	    {"tqwnet-2023-02-17_to_2023-02-24__2f7fd146", "055"},
	    {"tqwnet-2023-02-24_to_2023-03-03__d8e80f9d", "062"},
	    {"tqwnet-2023-03-03_to_2023-03-10__2415c66e", "069"}};
	for (const auto &[folder, day] : weeks) {
		ChainDiffArrives(ChainWeek(folder), day);
	}
	ChainConfig("false");
	const auto failed = RunAuto();
	EXPECT_EQ(failed.exit_code, 69) << failed.err;
	EXPECT_NE(failed.err.find("  A processor failed: NODELIST.048 kept for the mailer; the "
	                          "next run compiles again.\n"),
	          std::string::npos)
	    << failed.err;
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.048", "NODELIST.069",
	                                                       "cmnodelist.index",
	                                                       "cmnodelist.prefs"}));
	ChainConfig("crashlist C:\\FIDO\\NL");

	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// 1337:3/177 joined in the week of day 055.
	ExpectCompiled("NODELIST.069", "1337:3/177", "Noverdu_BBS");
	const std::vector<std::string> log =
	    logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
	const std::string between = "- deleted C:\\FIDO\\NL\\NODELIST.055 (" +
	                            Host("FIDO/NL/NODELIST.055") +
	                            "): superseded by NODELIST.062 in this run, before any "
	                            "processor read it";
	EXPECT_NE(std::find(log.begin(), log.end(), between), log.end()) << between;
}

// A run killed right after NODELIST.069 took its name, before it deleted NODELIST.062,
// which it had written itself: the mark says so, and the next run deletes it first, so
// that crashlist, which takes the newest file by its date, never indexes it.
TEST_F(MailerTest, AnEditionAKilledRunWroteOnTheWayGoesBeforeTheCompiler)
{
	const fs::path last = ChainWeek("tqwnet-2023-03-03_to_2023-03-10__2415c66e");
	if (last.empty()) {
		GTEST_SKIP() << "no crashmail, or no real three-week chain beside the checkout";
	}
	const std::string e062 = testsupport::ReadHostFile((last / "NODELIST.062").string());
	const std::string e069 = testsupport::ReadHostFile((last / "expected.069").string());
	Write("FIDO/NL/NODELIST.062", e062.substr(0, e062.size() - 1));
	Write("FIDO/NL/NODELIST.069", e069.substr(0, e069.size() - 1));
	// Written in one second; the directory lists either first.
	testsupport::SetHostTime(Host("FIDO/NL/NODELIST.069"), 2027, 1, 3, 12);
	testsupport::SetHostTime(Host("FIDO/NL/NODELIST.062"), 2027, 1, 3, 13);
	Write("FIDO/NL/cmnodelist.prefs", "NODELIST\n");
	Write("FIDO/KORVEL.OWE", "; Korvel: the nodelist compilers owe a run.\r\n"
	                         "*C:\\FIDO\\NL\\NODELIST.062\r\n");
	ChainDiffArrives(last, "069");
	ChainConfig("crashlist C:\\FIDO\\NL");

	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.err.find("NODEDIFF.069 already applied"), std::string::npos) << r.err;
	ExpectCompiled("NODELIST.069", "1337:3/177", "Noverdu_BBS");
}

// The edition a run wrote on the way is marked unread before the next application, so a
// run killed between that edition's successor taking its name and the mark's next write
// leaves it to go first. When the application fails instead, the entry is taken back, and
// no entry of the mark ever takes the newest edition.
TEST_F(MailerTest, AnEditionMarkedUnreadAheadOfAFailedApplicationStays)
{
	const std::string data = testsupport::RealNodelistData();
	const fs::path first = fs::path(data) / "tqwnet-2023-02-17_to_2023-02-24__2f7fd146";
	const fs::path second = fs::path(data) / "tqwnet-2023-02-24_to_2023-03-03__d8e80f9d";
	const fs::path last = fs::path(data) / "tqwnet-2023-03-03_to_2023-03-10__2415c66e";
	if (!fs::exists(last / "NODEDIFF.069") || !fs::exists(first / "NODELIST.048")) {
		GTEST_SKIP() << "no real three-week chain beside the checkout";
	}
	Write("FIDO/NL/NODELIST.048", testsupport::ReadHostFile((first / "NODELIST.048").string()));
	ChainDiffArrives(first, "055");
	ChainDiffArrives(second, "062");
	// Cut short: its last command is lost, and the edition it would make fails its checksum.
	const std::string diff = testsupport::ReadHostFile((last / "NODEDIFF.069").string());
	Write("PACK/NODEDIFF.069", diff.substr(0, diff.rfind("\nA") + 1));
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "D069.ZIP", "NODEDIFF.069"}), 0);
	Write("FIDO/IN/NODEDIFF.Z69", Read("PACK/D069.ZIP"));
	Write("FIDO/NLC/compile", "#!/bin/sh\n[ -e " + Host("FIDO/NLC/FAIL") + " ] && exit 3\nexit 0\n");
	::chmod(Host("FIDO/NLC/compile").c_str(), 0755);
	Write("FIDO/NLC/FAIL", "");
	ChainConfig("C:\\FIDO\\NLC\\COMPILE");

	const auto failed = RunAuto();
	EXPECT_EQ(failed.exit_code, 69) << failed.err;
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.048", "NODELIST.062"}));
	EXPECT_EQ(Read("FIDO/KORVEL.OWE").find("NODELIST.062"), std::string::npos)
	    << Read("FIDO/KORVEL.OWE");
	EXPECT_NE(Read("FIDO/KORVEL.OWE").find("C:\\FIDO\\NL\\NODELIST.048\r\n"), std::string::npos)
	    << Read("FIDO/KORVEL.OWE");

	// A mark that still says NODELIST.062 goes, with nothing newer beside it: kept.
	Write("FIDO/KORVEL.OWE", "; Korvel: the nodelist compilers owe a run.\r\n"
	                         "C:\\FIDO\\NL\\NODELIST.048\r\n*C:\\FIDO\\NL\\NODELIST.062\r\n");
	testsupport::RemoveHostTree(Host("FIDO/NLC/FAIL"));
	testsupport::RemoveHostTree(Host("FIDO/IN"));
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.062"});
	EXPECT_FALSE(Exists("FIDO/KORVEL.OWE"));
}

// An unread edition the mark still lists after it went is neither named as kept for the
// mailer nor warned about when the compile is made up for.
TEST_F(MailerTest, AnUnreadEditionAlreadyGoneIsNeverNamedKept)
{
	const fs::path second =
	    fs::path(testsupport::RealNodelistData()) / "tqwnet-2023-02-24_to_2023-03-03__d8e80f9d";
	const fs::path first =
	    fs::path(testsupport::RealNodelistData()) / "tqwnet-2023-02-17_to_2023-02-24__2f7fd146";
	if (!fs::exists(second / "NODELIST.055") || !fs::exists(first / "NODELIST.048")) {
		GTEST_SKIP() << "no real three-week chain beside the checkout";
	}
	Write("FIDO/NL/NODELIST.048", testsupport::ReadHostFile((first / "NODELIST.048").string()));
	const std::string e062 =
	    testsupport::ReadHostFile((second / "expected.062").string());
	Write("FIDO/NL/NODELIST.062", e062.substr(0, e062.size() - 1));
	Write("FIDO/KORVEL.OWE", "; Korvel: the nodelist compilers owe a run.\r\n"
	                         "C:\\FIDO\\NL\\NODELIST.048\r\n*C:\\FIDO\\NL\\NODELIST.055\r\n");
	ChainConfig("false");
	const auto failed = RunAuto();
	EXPECT_EQ(failed.exit_code, 69) << failed.err;
	EXPECT_NE(failed.err.find("  A processor failed: NODELIST.048 kept for the mailer; the "
	                          "next run compiles again.\n"),
	          std::string::npos)
	    << failed.err;
	ChainConfig("true");
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.062"});
	EXPECT_EQ(Read("FIDO/KORVEL.LOG").find("not deleted"), std::string::npos)
	    << Read("FIDO/KORVEL.LOG");
}

// A compile made up for whose mark cannot be removed is no success: every later run would
// compile again.
TEST_F(MailerTest, AMarkThatCannotBeRemovedAfterTheCompileIsAFailure)
{
	Write("FIDO/NL/NODELIST.023", testsupport::ReadHostFile((folder_ / "NODELIST.023").string()));
	Write("FIDO/KORVEL.OWE", "; Korvel: the nodelist compilers owe a run.\r\n");
	testsupport::SetHostReadOnly(Host("FIDO/KORVEL.OWE"), true);
	ChainConfig("true");
	const auto r = RunAuto();
	testsupport::SetHostReadOnly(Host("FIDO/KORVEL.OWE"), false);
	EXPECT_EQ(r.exit_code, 73) << r.err;
	EXPECT_NE(r.err.find(" cannot be deleted! The next run compiles again.\n"), std::string::npos)
	    << r.err;
	EXPECT_TRUE(Exists("FIDO/KORVEL.OWE"));
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.023"});
}

} // namespace
