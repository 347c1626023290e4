// The run log as a sysop relies on it: where it goes and when it is kept, what a log that
// cannot be written gets, its older generation, and whole lines after a run killed
// half-way or two runs at once.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace
{

using autotest::ApplySection;
using autotest::AttributeOfRow;
using autotest::AutoRunTest;
using autotest::SampleDiff;
using autotest::SampleList;
using logtest::MarkedTexts;
using logtest::ParseLog;

class RunLogTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		Write("FIDO/NL/NODELIST.334", SampleList());
		Config(ApplySection);
	}
	// An archiver that sleeps before it unpacks with unzip.
	void SlowArchiver(int seconds)
	{
		Write("FIDO/ARC/slowzip",
		      "#!/bin/sh\nsleep " + std::to_string(seconds) + "\nexec unzip \"$@\"\n");
		::chmod(Host("FIDO/ARC/slowzip").c_str(), 0755);
		ASSERT_EQ(WriteDataFiles({"ZIP=C:\\FIDO\\ARC\\SLOWZIP -o"}), 0);
		Write("FIDO/IN/NODEDIFF.Z41",
		      autotest::StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	}
};

TEST_F(RunLogTest, KorvelLogNamesTheFileOrTurnsTheLogOff)
{
	testsupport::RunOptions off;
	off.env["KORVEL_LOG"] = "off";
	auto r = RunAuto(off);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_FALSE(Exists("FIDO/KORVEL.LOG"));

	testsupport::RunOptions elsewhere;
	elsewhere.env["KORVEL_LOG"] = Host("fido.log");
	r = RunAuto(elsewhere);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_FALSE(Exists("FIDO/KORVEL.LOG"));
	const std::vector<std::string> log = MarkedTexts(ParseLog(Read("fido.log")));
	ASSERT_EQ(log.size(), 2u);
	EXPECT_EQ(log[0], "+ korvel 1.38a, automatic run, in C:\\FIDO (" + Host("FIDO") + ")");
	EXPECT_EQ(log[1], "+ done: 0 files found, 0 used, 0 kept, exit code 0");
}

// The explicit modes keep a log only where KORVEL_LOG names one; it tells the edition
// made and what changed, or why none was.
TEST_F(RunLogTest, ExplicitModesOnlyWithKorvelLog)
{
	Write("FIDO/NL/NODEDIFF.341", SampleDiff());
	testsupport::RunOptions in_nl;
	in_nl.cwd_relative = "FIDO/NL";
	auto r = testsupport::RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"}, in_nl);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"),
	          (std::vector<std::string>{"NODEDIFF.341", "NODELIST.334", "NODELIST.341"}));

	testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.341"));
	in_nl.env["KORVEL_LOG"] = Host("explicit.log");
	r = testsupport::RunKorvel(root_, {"-FORCE"}, in_nl);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	std::vector<std::string> log = MarkedTexts(ParseLog(Read("explicit.log")));
	const std::string made = Read("FIDO/NL/NODELIST.341");
	const std::vector<std::string> want = {
	    "+ korvel 1.38a, newest nodediff to newest nodelist (-FORCE), in C:\\FIDO\\NL (" +
	        Host("FIDO/NL") + ")",
	    "+ applied NODEDIFF.341 to NODELIST.334: NODELIST.341, " +
	        std::to_string(std::count(made.begin(), made.end(), '\n')) +
	        " lines, checksum 49562 verified",
	    // What korvel-check's dry run shows of the sample, by kind; a changed node with
	    // its new line from the field that differs.
	    "- nodes added 2, removed 1, changed 1",
	    "- + 777:103/111",
	    "- + 777:105/113",
	    "- - 777:102/108",
	    "- ~ 777:100/104 Fiona_Kowalski,-Unpublished-,9600,CM,ITN,INA,IBN,U,MY",
	    "+ done, exit code 0",
	};
	EXPECT_EQ(log, want);

	// Run again: the edition's name is taken by now, the nodediff is out of sequence.
	Write("FIDO/NL/NODELIST.334", ";A another\r\n" + SampleList());
	r = testsupport::RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"}, in_nl);
	EXPECT_EQ(r.exit_code, 75);
	log = MarkedTexts(ParseLog(Read("explicit.log")));
	ASSERT_GE(log.size(), 3u);
	EXPECT_EQ(log[log.size() - 2], "! NodeDiff file NODEDIFF.341 is out of sequence with "
	                               "NodeList file NODELIST.334!");
	EXPECT_EQ(log.back(), "! ended, exit code 75");
}

// A log that cannot be written: one light-red line, the run goes on, its exit code as it
// would be.
TEST_F(RunLogTest, ALogThatCannotBeWritten)
{
	ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0644), 0);
	struct Case {
		const char *what;
		std::function<void(testsupport::RunOptions &)> prepare;
		std::string cause;
		std::string shown; // the log's name in the line, "%" for the root
	};
	const std::string home = "C:\\FIDO\\KORVEL.LOG (%/FIDO/KORVEL.LOG)";
	const Case cases[] = {
	    {"a directory of that name",
	     [&](testsupport::RunOptions &) { testsupport::MakeHostDir(Host("FIDO/KORVEL.LOG")); },
	     "it is no regular file", home},
	    {"a read-only log",
	     [&](testsupport::RunOptions &) {
		     Write("FIDO/KORVEL.LOG", "");
		     testsupport::SetHostReadOnly(Host("FIDO/KORVEL.LOG"), true);
	     },
	     "no permission", home},
	    {"a FIFO", [&](testsupport::RunOptions &o) { o.env["KORVEL_LOG"] = Host("fifo"); },
	     "it is no regular file", "%/fifo"},
	    {"a device", [&](testsupport::RunOptions &o) { o.env["KORVEL_LOG"] = "/dev/null"; },
	     "it is no regular file", "/dev/null"},
	    {"no such directory",
	     [&](testsupport::RunOptions &o) { o.env["KORVEL_LOG"] = Host("none/korvel.log"); },
	     "its directory does not exist", "%/none/korvel.log"},
	    {"full: the file-size limit reached at the first line",
	     [&](testsupport::RunOptions &o) {
		     Write("FIDO/KORVEL.LOG", std::string(200, 'x') + "\n");
		     o.file_size_limit_bytes = 100;
	     },
	     "file size limit reached", home},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LOG"));
		testsupport::RunOptions options;
		c.prepare(options);
		std::string shown = c.shown;
		if (const std::size_t at = shown.find('%'); at != std::string::npos) {
			shown.replace(at, 1, root_);
		}
		const auto r = RunAuto(options);
		EXPECT_EQ(r.exit_code, 0);
		const std::string line = "  Run log " + shown + " cannot be written (" + c.cause +
		                         ")! The run goes on without it.";
		EXPECT_EQ(r.err, line + "\nDone!\n");
		if (options.file_size_limit_bytes < 0) { // the limit leaves no screen dump
			EXPECT_EQ(AttributeOfRow(r.dump, line.substr(0, 80)), "0C");
		}
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
	EXPECT_EQ(Names(""), (std::vector<std::string>{"BRISKEL", "FIDO", "fifo"}));
}

// At the start of a run a log over 1 MiB becomes KORVEL.LO1 (replacing an older one) and
// a new one is begun.
TEST_F(RunLogTest, ALogOverOneMebibyteIsRenamedToKorvelLo1)
{
	std::string old;
	while (old.size() <= 1048576) {
		old += "+ 01 Jan 00:00:00 [1] an old line of an earlier run\n";
	}
	Write("FIDO/KORVEL.LOG", old);
	Write("FIDO/KORVEL.LO1", "the generation before\n");
	EXPECT_EQ(RunAuto().exit_code, 0);
	EXPECT_EQ(Read("FIDO/KORVEL.LO1"), old);
	const std::vector<logtest::LogEntry> fresh = ParseLog(Read("FIDO/KORVEL.LOG"));
	ASSERT_EQ(fresh.size(), 2u);
	EXPECT_EQ(fresh[0].text.rfind("korvel 1.38a, automatic run", 0), 0u);
	// Below the limit it grows.
	EXPECT_EQ(RunAuto().exit_code, 0);
	EXPECT_EQ(ParseLog(Read("FIDO/KORVEL.LOG")).size(), 4u);
	EXPECT_EQ(Read("FIDO/KORVEL.LO1"), old);

	// KORVEL_LOG_ROTATE=off leaves the rotation to logrotate: the log only grows.
	Write("FIDO/KORVEL.LOG", old);
	testsupport::RunOptions no_rotation;
	no_rotation.env["KORVEL_LOG_ROTATE"] = "off";
	EXPECT_EQ(RunAuto(no_rotation).exit_code, 0);
	EXPECT_EQ(Read("FIDO/KORVEL.LOG").rfind(old, 0), 0u);
	EXPECT_EQ(ParseLog(Read("FIDO/KORVEL.LOG").substr(old.size())).size(), 2u);
	EXPECT_EQ(Read("FIDO/KORVEL.LO1"), old);
}

// Killed while the archiver runs: every line written before stays, no half line, no
// closing line; the next run logs on after it.
TEST_F(RunLogTest, ARunKilledHalfWayLeavesItsLinesWhole)
{
	SlowArchiver(1);
	testsupport::RunOptions kill;
	kill.interrupt_on_err = "Extracting from archive: NODEDIFF.Z41...";
	kill.interrupt_signal = SIGKILL;
	const auto r = RunAuto(kill);
	EXPECT_EQ(r.exit_code, 128 + SIGKILL);
	std::vector<std::string> log = MarkedTexts(ParseLog(Read("FIDO/KORVEL.LOG")));
	ASSERT_EQ(log.size(), 3u);
	EXPECT_EQ(log[1].rfind("+ found NODEDIFF.Z41 in C:\\FIDO\\IN", 0), 0u);
	EXPECT_EQ(log[2].rfind("- copied NODEDIFF.Z41 to C:\\FIDO\\!99, CRC-32 ", 0), 0u);

	EXPECT_EQ(RunAuto().exit_code, 0);
	log = MarkedTexts(ParseLog(Read("FIDO/KORVEL.LOG")));
	EXPECT_EQ(log.back(), "+ done: 1 file found, 1 used, 0 kept, exit code 0");
}

// Two runs at once write into one log: every line whole, and each run's lines, by its
// process id, open and close it; the second is refused by the first one's lock.
TEST_F(RunLogTest, TwoRunsAtOnceLeaveWholeLines)
{
	SlowArchiver(1);
	testsupport::RunResult results[2];
	std::thread second([&] { results[1] = RunAuto(); });
	results[0] = RunAuto();
	second.join();
	const std::vector<logtest::LogEntry> log = ParseLog(Read("FIDO/KORVEL.LOG"));
	std::set<long> opened;
	std::set<long> closed;
	for (const logtest::LogEntry &e : log) {
		if (e.text.rfind("korvel 1.38a, automatic run", 0) == 0) {
			opened.insert(e.pid);
		}
		if (e.text.find(", exit code ") != std::string::npos) {
			closed.insert(e.pid);
		}
	}
	EXPECT_EQ(opened.size(), 2u);
	EXPECT_EQ(closed, opened);
	// One applies, the other finds the home locked: its refusal names the first run.
	std::multiset<int> codes{results[0].exit_code, results[1].exit_code};
	EXPECT_EQ(codes, (std::multiset<int>{0, 75}));
	std::size_t refusals = 0;
	for (const logtest::LogEntry &e : log) {
		if (e.mark == '!' && e.text.rfind("Another automatic run (process ", 0) == 0) {
			++refusals;
			const long holder = std::stol(e.text.substr(31));
			EXPECT_NE(holder, e.pid);
			EXPECT_TRUE(opened.count(holder)) << e.text;
		}
	}
	EXPECT_EQ(refusals, 1u);
}

} // namespace
