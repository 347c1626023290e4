// The automatic run left alone: started by a full path into a directory of its own or
// with KORVEL_HOME, one run at a time per home, archivers and processors that hang or ask
// for a password, and a run told to stop while a child runs. The archivers here are
// small scripts named in ARCUTILS.DAT.
#include "tests/e2e/auto_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;
using Clock = std::chrono::steady_clock;

class ServiceTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		Write("FIDO/NL/NODELIST.334", autotest::SampleList());
		Write("PACK/NODEDIFF.341", autotest::SampleDiff());
		ASSERT_EQ(
		    RunHost(Host("PACK"), {"zip", "-q", "-j", "NODEDIFF.ZIP", "NODEDIFF.341"}), 0);
		Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.ZIP"));
		Config(autotest::ApplySection);
	}
	// The ZIP definition runs the script TOOLS/ARC, written with the body.
	void Archiver(const std::string &body)
	{
		Write("TOOLS/arc", "#!/bin/sh\n" + body + "\n");
		::chmod(Host("TOOLS/arc").c_str(), 0755);
		ASSERT_EQ(WriteDataFiles({"ZIP=C:\\TOOLS\\ARC -o -j"}), 0);
	}
	void WaitFor(std::string_view relative)
	{
		for (int i = 0; i < 500 && !Exists(relative); ++i) {
			::usleep(10000);
		}
		ASSERT_TRUE(Exists(relative)) << relative;
	}
	void ExpectApplied(const testsupport::RunResult &r)
	{
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
	void ExpectKept()
	{
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.334"});
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z41"});
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
	static std::string ZDir() { return fs::path(KORVEL_BINARY).parent_path().string() + "/z"; }
};

TEST_F(ServiceTest, AProgramInADirectoryOfItsOwnWorksInTheFidoNetDirectory)
{
	fs::create_directories(Host("usr/bin"));
	fs::copy_file(KORVEL_BINARY, Host("usr/bin/korvel"));
	testsupport::RunOptions options;
	options.program = Host("usr/bin/korvel");
	options.env["KORVEL_DRIVE_Z"] = ZDir();
	ExpectApplied(RunAuto(options));
	EXPECT_EQ(Names("usr/bin"), std::vector<std::string>{"korvel"});

	// KORVEL_HOME, from a start directory elsewhere.
	Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.ZIP"));
	testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.341"));
	Write("FIDO/NL/NODELIST.334", autotest::SampleList());
	options.cwd_relative = "usr";
	options.env["KORVEL_HOME"] = Host("FIDO");
	ExpectApplied(RunAuto(options));
	EXPECT_EQ(Names("usr"), std::vector<std::string>{"bin"});
	EXPECT_EQ(Names("usr/bin"), std::vector<std::string>{"korvel"});
}

// Started with its standard input, output and error closed (a launcher that closes them):
// no file the run opens takes their place, so the console never writes into the lock
// file and no archiver gets it as its output.
TEST_F(ServiceTest, StartedWithItsStandardDescriptorsClosedItWritesNoFileItOpens)
{
	struct Case {
		const char *what;
		const char *closing;
	} cases[] = {
	    {"all three", "<&- >&- 2>&-"},
	    {"output and error", ">&- 2>&-"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", autotest::SampleList());
		Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.ZIP"));
		// A longer number left by an earlier holder is cut off.
		Write("FIDO/KORVEL.LCK", "123456789012345678901\n");
		testsupport::RunOptions options;
		options.program = "/bin/sh";
		options.cwd_relative = "FIDO";
		ExpectApplied(testsupport::RunKorvel(
		    root_,
		    {"-c", std::string("exec \"$0\" -AUTO ") + c.closing, Host("FIDO/KORVEL.EXE")},
		    options));
		const std::string lock = Read("FIDO/KORVEL.LCK");
		EXPECT_EQ(lock.find_first_not_of("0123456789\n"), std::string::npos) << lock;
		EXPECT_EQ(lock.find('\n'), lock.size() - 1) << lock;
		EXPECT_LT(lock.size(), 12u) << lock;
	}
}

TEST_F(ServiceTest, SettingsAndLockFilesThatCannotBeUsedChangeNothing)
{
	const std::string unmapped = testsupport::MakeTempDir("unmapped");
	struct Case {
		const char *what;
		std::map<std::string, std::string> env;
		int exit_code;
		std::string line;
		bool lock_file_read_only = false;
		bool home_read_only = false;
	} cases[] = {
	    {"missing home", {{"KORVEL_HOME", Host("NOWHERE")}}, 78, "is no directory"},
	    {"home on no drive", {{"KORVEL_HOME", unmapped}}, 78, "is on no mapped drive"},
	    {"timeout",
	     {{"KORVEL_CHILD_TIMEOUT", "30s"}},
	     64,
	     "  KORVEL_CHILD_TIMEOUT=30s is no number of seconds!"},
	    {"lock wait",
	     {{"KORVEL_LOCK_WAIT", "-1"}},
	     64,
	     "  KORVEL_LOCK_WAIT=-1 is no number of seconds!"},
	    {"read-only lock file",
	     {},
	     73,
	     "  Lock file C:\\FIDO\\KORVEL.LCK cannot be created! Nothing done.",
	     true},
	    {"read-only home",
	     {},
	     73,
	     "  Lock file C:\\FIDO\\KORVEL.LCK cannot be created! Nothing done.",
	     false,
	     true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.home_read_only && ::geteuid() == 0) {
			continue; // root writes into any directory
		}
		if (c.lock_file_read_only) {
			Write("FIDO/KORVEL.LCK", "");
			testsupport::SetHostReadOnly(Host("FIDO/KORVEL.LCK"), true);
		}
		if (c.home_read_only) {
			::chmod(Host("FIDO").c_str(), 0555);
		}
		const std::vector<std::string> before = Names("FIDO");
		testsupport::RunOptions options;
		options.env = c.env;
		const auto r = RunAuto(options);
		::chmod(Host("FIDO").c_str(), 0755);
		EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
		EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
		// Nothing changed but the run log, which records the refusal.
		std::vector<std::string> after = Names("FIDO");
		after.erase(std::remove(after.begin(), after.end(), "KORVEL.LOG"), after.end());
		EXPECT_EQ(after, before);
		// A home that cannot be entered has no log; a refused run logs its line.
		const std::string log = Read("FIDO/KORVEL.LOG");
		if (c.exit_code == 78) {
			EXPECT_EQ(log, "");
		} else {
			EXPECT_NE(log.find("] " + c.line.substr(2) + "\n"), std::string::npos)
			    << log;
			EXPECT_NE(
			    log.find("] nothing done, exit code " + std::to_string(c.exit_code)),
			    std::string::npos)
			    << log;
		}
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LOG"));
		ExpectKept();
		if (c.lock_file_read_only) {
			testsupport::SetHostReadOnly(Host("FIDO/KORVEL.LCK"), false);
			testsupport::RemoveHostTree(Host("FIDO/KORVEL.LCK"));
		}
	}
	testsupport::RemoveHostTree(unmapped);
}

TEST_F(ServiceTest, OneRunAtATime)
{
	// The first run holds the lock for three seconds in its archiver.
	Archiver("touch " + Host("STARTED") + "; sleep 3; exec unzip \"$@\"");
	struct Case {
		const char *lock_wait; // KORVEL_LOCK_WAIT, nullptr for none
		int exit_code;
		int least_ms, most_ms; // how long the second run took
	} cases[] = {
	    {nullptr, 75, 0, 1500}, // at once
	    {"1", 75, 1000, 2800},  // after waiting in vain
	    {"20", 0, 1500, 6000},  // after the first, finding nothing left to do
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.lock_wait ? c.lock_wait : "no wait");
		testsupport::RemoveHostTree(Host("STARTED"));
		auto first = std::async(std::launch::async, [this] { return RunAuto(); });
		WaitFor("STARTED");
		const std::string holder = Read("FIDO/KORVEL.LCK");
		testsupport::RunOptions options;
		if (c.lock_wait) {
			options.env["KORVEL_LOCK_WAIT"] = c.lock_wait;
		}
		const Clock::time_point start = Clock::now();
		const auto second = RunAuto(options);
		const auto took = Clock::now() - start;
		ExpectApplied(first.get());
		EXPECT_EQ(second.exit_code, c.exit_code) << second.err;
		EXPECT_EQ(second.err.find("Found nodelist archive"), std::string::npos)
		    << second.err;
		EXPECT_GE(took, std::chrono::milliseconds(c.least_ms));
		EXPECT_LE(took, std::chrono::milliseconds(c.most_ms));
		if (c.exit_code == 75) {
			EXPECT_NE(
			    second.err.find("  Another automatic run (process " +
			                    holder.substr(0, holder.find('\n')) +
			                    ") works in C:\\FIDO! Nothing done; try again later."),
			    std::string::npos)
			    << second.err;
		} else {
			EXPECT_TRUE(second.err.ends_with("Done!\n")) << second.err;
		}
		Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.ZIP"));
		testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.341"));
		Write("FIDO/NL/NODELIST.334", autotest::SampleList());
	}
}

TEST_F(ServiceTest, ChildrenThatRunTooLongAreStoppedAndTheNextRunRecovers)
{
	Archiver("sleep 30 & echo $! > " + Host("LEFT") + "; wait");
	Write("FIDO/NLC/makenl", "#!/bin/sh\nsleep 30\n");
	::chmod(Host("FIDO/NLC/makenl").c_str(), 0755);
	Config([] {
		std::vector<std::string> lines = autotest::ApplySection;
		lines.push_back("PROCESSOR=C:\\FIDO\\NLC\\MAKENL");
		return lines;
	}());
	testsupport::RunOptions options;
	options.env["KORVEL_CHILD_TIMEOUT"] = "1";
	const Clock::time_point start = Clock::now();
	const auto r = RunAuto(options);
	EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
	EXPECT_EQ(r.exit_code, 69) << r.err; // the failed processor wins over the file kept
	EXPECT_NE(r.err.find("NODEDIFF.Z41...\n  Archiver stopped after running 1 seconds!\n"
	                     "  NODEDIFF.Z41 not used! Kept in the inbound directory.\n"),
	          std::string::npos)
	    << r.err;
	EXPECT_NE(r.err.find("  Processor C:\\FIDO\\NLC\\MAKENL stopped after running 1 seconds!"),
	          std::string::npos)
	    << r.err;
	EXPECT_TRUE(ProcessGone("LEFT"));
	ExpectKept();

	// With an archiver that works, the week applies; the compiler that hangs is named, the
	// superseded edition stays for the mailer and the compile stays owed.
	ASSERT_EQ(WriteDataFiles({"--debian"}), 0);
	const auto again = RunAuto(options);
	EXPECT_EQ(again.exit_code, 69) << again.err;
	EXPECT_NE(
	    again.err.find("  Processor C:\\FIDO\\NLC\\MAKENL stopped after running 1 seconds!"),
	    std::string::npos)
	    << again.err;
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.334", "NODELIST.341"}));
	EXPECT_TRUE(Exists("FIDO/KORVEL.OWE"));
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// A compiler that cleans up when it is stopped has the grace time for it, started
// directly or by a wrapper script that itself ends at once on SIGTERM: stopped by the
// timeout, or by a signal that reaches the run.
TEST_F(ServiceTest, AStoppedCompilerHasTheGraceTimeToCleanUp)
{
	Write("FIDO/NLC/makenl", "#!/bin/sh\ntrap 'sleep 0.5; echo done > " + Host("CLEANED") +
	                             "; exit 1' TERM\necho started >&2\n"
	                             "while :; do sleep 0.05; done\n");
	Write("FIDO/NLC/wrapper", "#!/bin/sh\n" + Host("FIDO/NLC/makenl") + "\n");
	::chmod(Host("FIDO/NLC/makenl").c_str(), 0755);
	::chmod(Host("FIDO/NLC/wrapper").c_str(), 0755);
	ASSERT_EQ(WriteDataFiles({"--debian"}), 0);
	struct Case {
		const char *what;
		const char *program;
		int signal_number; // 0: stopped by the timeout
		int exit_code;
	} cases[] = {
	    {"timeout", "MAKENL", 0, 69},
	    {"timeout, behind a wrapper", "WRAPPER", 0, 69},
	    {"SIGTERM", "MAKENL", SIGTERM, 143},
	    {"SIGTERM, behind a wrapper", "WRAPPER", SIGTERM, 143},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		testsupport::RemoveHostTree(Host("CLEANED"));
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", autotest::SampleList());
		Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.ZIP"));
		std::vector<std::string> lines = autotest::ApplySection;
		lines.push_back(std::string("PROCESSOR=C:\\FIDO\\NLC\\") + c.program);
		Config(lines);
		testsupport::RunOptions options;
		options.env["KORVEL_CHILD_TIMEOUT"] = c.signal_number == 0 ? "1" : "30";
		if (c.signal_number != 0) {
			options.interrupt_on_err = "started";
			options.interrupt_signal = c.signal_number;
		}
		const Clock::time_point start = Clock::now();
		const auto r = RunAuto(options);
		EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
		EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
		EXPECT_EQ(Read("CLEANED"), "done\n") << r.err;
		// The compile never succeeded: the superseded edition stays, the compile owed.
		EXPECT_EQ(Names("FIDO/NL"),
		          (std::vector<std::string>{"NODELIST.334", "NODELIST.341"}));
		EXPECT_TRUE(Exists("FIDO/KORVEL.OWE"));
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.OWE"));
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
}

TEST_F(ServiceTest, AnEncryptedArchiveOnATerminalIsNotWaitedFor)
{
	ASSERT_EQ(RunHost(Host("PACK"),
	                  {"zip", "-q", "-j", "-P", "secret", "SECRET.ZIP", "NODEDIFF.341"}),
	          0);
	Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/SECRET.ZIP"));
	// script gives the run a terminal of its own; timeout ends a run that waits on it.
	testsupport::RunOptions options;
	options.program = "/usr/bin/timeout";
	options.argv0 = "timeout";
	const Clock::time_point start = Clock::now();
	const auto r = testsupport::RunKorvel(
	    root_, {"20", "script", "-qec", Host("FIDO/KORVEL.EXE") + " -AUTO", "/dev/null"}, [&] {
		    options.cwd_relative = "FIDO";
		    return options;
	    }());
	EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
	EXPECT_EQ(r.exit_code, 65) << r.out;
	EXPECT_NE(r.out.find("NODEDIFF.Z41 not used! Kept in the inbound directory."),
	          std::string::npos)
	    << r.out;
	ExpectKept();
}

TEST_F(ServiceTest, ASignalWhileAChildRunsEndsItAndLeavesNothing)
{
	Archiver("sleep 30 & echo $! > " + Host("LEFT") + "; echo started >&2; wait");
	struct Case {
		int signal_number;
		int exit_code;
	} cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 255}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.signal_number);
		testsupport::RunOptions options;
		options.interrupt_on_err = "started";
		options.interrupt_signal = c.signal_number;
		const auto r = RunAuto(options);
		EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
		EXPECT_NE(r.err.find("\n  Stopped by signal " + std::to_string(c.signal_number) +
		                     " while a child ran; the child was ended."),
		          std::string::npos)
		    << r.err;
		EXPECT_TRUE(ProcessGone("LEFT"));
		ExpectKept();
	}
}

// SIGKILL cannot be caught: the children die with the program all the same, and the
// next run clears what it left and applies the week.
TEST_F(ServiceTest, AKilledRunTakesItsChildrenAlongAndTheNextRunRecovers)
{
	Archiver("echo $$ > " + Host("LEFT") + "; echo started >&2; exec sleep 30");
	testsupport::RunOptions options;
	options.interrupt_on_err = "started";
	options.interrupt_signal = SIGKILL;
	const Clock::time_point start = Clock::now();
	EXPECT_EQ(RunAuto(options).exit_code, 128 + SIGKILL);
	EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
	EXPECT_TRUE(ProcessGone("LEFT"));
	EXPECT_TRUE(Exists("FIDO/!99"));
	ASSERT_EQ(WriteDataFiles({"--debian"}), 0);
	ExpectApplied(RunAuto());
}

} // namespace
