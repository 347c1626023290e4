// Supervised host children: their own session without a terminal, no terminal input,
// the timeout, the termination signals passed on, and nothing of the child's group left.
// Each case runs in a forked child, since it changes the signal mask for good.
#include "platform/host/process.h"
#include "platform/host/supervise.h"
#include "tests/platform/host_script.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_drive.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using platform::HostRun;
using platform::RunHostProgram;

class SuperviseTest : public hosttest::HostScriptTest
{
protected:
	// Runs the child under supervision in a forked test process, which prints the end
	// (HostEnd: 0 exited, 2 signalled), its code, the timeout flag and the stop signal;
	// elapsed_ms_ is the time the run took.
	std::string Supervised(const HostRun &run, uint32_t timeout_seconds, uint32_t grace_ms,
	                       int signal_while_running = 0)
	{
		const auto ended = testsupport::RunInChild([&] {
			// The program's own input holds something the child must not read.
			int input[2];
			if (::pipe(input) == 0) {
				(void)!::write(input[1], "own input\n", 10);
				::close(input[1]);
				::dup2(input[0], 0);
				::close(input[0]);
			}
			platform::SuperviseChildren({true, timeout_seconds, grace_ms});
			HostRun r = run;
			if (signal_while_running != 0) {
				r.while_running = [&] {
					// Once the child has set its traps up.
					for (int i = 0;
					     i < 300 && !testsupport::HostExists(Host("READY"));
					     ++i) {
						::usleep(10000);
					}
					::kill(::getpid(), signal_while_running);
				};
			}
			const auto start = std::chrono::steady_clock::now();
			const platform::HostOutcome o = RunHostProgram(r);
			const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
			    std::chrono::steady_clock::now() - start);
			std::printf("%d %d %d %d|%lld", static_cast<int>(o.how), o.code,
			            platform::LastChildTimedOut() ? 1 : 0, platform::StopSignal(),
			            static_cast<long long>(ms.count()));
			return 0;
		});
		EXPECT_EQ(ended.exit_code, 0);
		const std::size_t bar = ended.out.find('|');
		elapsed_ms_ =
		    bar == std::string::npos ? -1 : std::atol(ended.out.c_str() + bar + 1);
		return ended.out.substr(0, bar);
	}
	long elapsed_ms_ = -1;
};

TEST_F(SuperviseTest, ChildHasASessionOfItsOwnAndNoTerminalInput)
{
	// Fields 5 to 7 of /proc/<pid>/stat: process group, session, terminal.
	const HostRun run = Script("set -- $(sed 's/.*) //' /proc/$$/stat); "
	                           "echo \"$3 $4 $5 $$\" > IDS; cat > IN.TXT");
	Write("INPUT.TXT", "redirected\n");
	EXPECT_EQ(Supervised(run, 5, 1000), "0 0 0 0");
	std::istringstream ids(Read("IDS"));
	long group = 0, session = 0, terminal = -1, pid = 0;
	ids >> group >> session >> terminal >> pid;
	EXPECT_EQ(group, pid);
	EXPECT_EQ(session, pid);
	EXPECT_EQ(terminal, 0);
	EXPECT_EQ(Read("IN.TXT"), ""); // the program's own input is not the child's

	// A redirected input is kept.
	HostRun redirected = run;
	const int fd = ::open(Host("INPUT.TXT").c_str(), O_RDONLY);
	redirected.std_fds[0] = fd;
	EXPECT_EQ(Supervised(redirected, 5, 1000), "0 0 0 0");
	::close(fd);
	EXPECT_EQ(Read("IN.TXT"), "redirected\n");
}

TEST_F(SuperviseTest, AChildThatRunsTooLongIsEndedWithItsGroup)
{
	struct Case {
		const char *what;
		const char *body;
		std::string end; // how, code, timed out, stop signal
		long least_ms;   // the timeout, and the grace time for a child that ignores SIGTERM
	} cases[] = {
	    {"ends on SIGTERM", "sleep 30 & echo $! > LEFT; wait", "2 15 1 0", 1000},
	    {"ignores SIGTERM", "trap '' TERM; sleep 30 & echo $! > LEFT; wait; wait", "2 9 1 0",
	     1500},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(Supervised(Script(c.body), 1, 500), c.end);
		EXPECT_GE(elapsed_ms_, c.least_ms);
		EXPECT_LT(elapsed_ms_, c.least_ms + 5000);
		EXPECT_TRUE(ProcessGone("LEFT"));
	}
	// No limit, and a child that ends in time: its own end, and what it left in its
	// group is ended all the same.
	EXPECT_EQ(Supervised(Script("sleep 30 & echo $! > LEFT; exit 3"), 0, 500), "0 3 0 0");
	EXPECT_TRUE(ProcessGone("LEFT"));
}

TEST_F(SuperviseTest, TerminationSignalsArePassedToTheChildsGroup)
{
	const HostRun run = Script("trap 'echo $1 > GOT; exit 0' TERM HUP INT; "
	                           "sleep 30 & echo $! > LEFT; touch READY; wait");
	struct Case {
		int signal_number;
		const char *name;
		std::string end;
	} cases[] = {
	    {SIGTERM, "TERM", "0 0 0 15"},
	    {SIGHUP, "HUP", "0 0 0 1"},
	    {SIGINT, "INT", "0 0 0 2"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		testsupport::RemoveHostTree(Host("READY"));
		HostRun named = run;
		named.arguments = {c.name};
		EXPECT_EQ(Supervised(named, 30, 2000, c.signal_number), c.end);
		EXPECT_EQ(Read("GOT"), std::string(c.name) + "\n");
		EXPECT_TRUE(ProcessGone("LEFT"));
	}
	// A child that does not end on it is killed after the grace time.
	const HostRun stubborn = Script("trap '' TERM; touch READY; sleep 30; sleep 30");
	testsupport::RemoveHostTree(Host("READY"));
	EXPECT_EQ(Supervised(stubborn, 30, 500, SIGTERM), "2 9 0 15");
	EXPECT_GE(elapsed_ms_, 500);
}

TEST_F(SuperviseTest, WhatIsLeftInTheGroupHasTheRestOfTheGraceTime)
{
	// The child (as the command interpreter does) ends at once on SIGTERM, while the
	// program it started takes a while to clean up: that one is not killed before the
	// grace time is over.
	const HostRun run =
	    Script("(trap 'sleep 0.3; echo done > CLEANED; exit 0' TERM; touch READY; "
	           "while :; do sleep 0.05; done) & echo $! > LEFT; wait");
	struct Case {
		const char *what;
		uint32_t timeout_seconds;
		int signal_while_running;
		std::string end; // how, code, timed out, stop signal
		long least_ms;
	} cases[] = {
	    {"stopped by the timeout", 1, 0, "2 15 1 0", 1300},
	    {"SIGTERM passed on", 30, SIGTERM, "2 15 0 15", 300},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		testsupport::RemoveHostTree(Host("READY"));
		testsupport::RemoveHostTree(Host("CLEANED"));
		EXPECT_EQ(Supervised(run, c.timeout_seconds, 3000, c.signal_while_running), c.end);
		EXPECT_EQ(Read("CLEANED"), "done\n");
		EXPECT_GE(elapsed_ms_, c.least_ms);
		EXPECT_LT(elapsed_ms_, c.least_ms + 2500);
		EXPECT_TRUE(ProcessGone("LEFT"));
	}
}

// A termination signal that came while the child ran, though the child had already ended
// when the program looked (a child that ends at once after it, or a program slow to wait),
// is kept for the program's orderly end like any other, not left to end the program by
// its handler when the signals are let through again.
TEST_F(SuperviseTest, ASignalThatCameAsTheChildEndedIsKept)
{
	struct Case {
		const char *name;
		std::string end; // how, code, timed out, stop signal
	} cases[] = {
	    {"TERM", "0 0 0 15"},
	    {"HUP", "0 0 0 1"},
	    {"INT", "0 0 0 2"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		HostRun run = Script(std::string("kill -") + c.name + " $PPID; exit 0");
		const auto ended = testsupport::RunInChild([&] {
			// What the program's handlers would do with a signal let through.
			std::signal(SIGTERM, [](int) { ::_exit(99); });
			std::signal(SIGHUP, [](int) { ::_exit(99); });
			std::signal(SIGINT, [](int) { ::_exit(99); });
			platform::SuperviseChildren({true, 30, 500});
			run.while_running = [] {
				::usleep(300000);
			}; // the child has ended meanwhile
			const platform::HostOutcome o = RunHostProgram(run);
			std::printf("%d %d %d %d", static_cast<int>(o.how), o.code,
			            platform::LastChildTimedOut() ? 1 : 0, platform::StopSignal());
			return 0;
		});
		EXPECT_EQ(ended.exit_code, 0);
		EXPECT_EQ(ended.out, c.end);
	}
}

} // namespace
