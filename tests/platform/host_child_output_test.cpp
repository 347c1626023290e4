// A child's standard output and error passed through the program: written on as they
// come, their order kept, their last lines kept, and left alone where they are a
// terminal or redirected.
#include "platform/host/child_output.h"
#include "platform/host/process.h"
#include "tests/platform/host_script.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using platform::HostEnd;
using platform::HostRun;
using platform::KeepChildOutput;
using platform::KeptChildOutput;
using platform::RunHostProgram;
using Lines = std::vector<std::string>;

class ChildOutputTest : public hosttest::HostScriptTest
{
protected:
	void TearDown() override
	{
		KeepChildOutput(false);
		HostScriptTest::TearDown();
	}
	// Runs the child with the program's own standard output and error put on out_fd and
	// err_fd for the while, as a run's are.
	platform::HostOutcome RunWithOwnStreams(const HostRun &run, int out_fd, int err_fd)
	{
		const int saved_out = ::dup(1);
		const int saved_err = ::dup(2);
		::dup2(out_fd, 1);
		::dup2(err_fd, 2);
		const platform::HostOutcome outcome = RunHostProgram(run);
		::dup2(saved_out, 1);
		::dup2(saved_err, 2);
		::close(saved_out);
		::close(saved_err);
		return outcome;
	}
	int Create(std::string_view name)
	{
		return ::open(Host(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	}
};

TEST_F(ChildOutputTest, OneFileGetsBothStreamsInTheChildsOrderAndTheTailIsKept)
{
	KeepChildOutput(true);
	const int fd = Create("SCREEN");
	const auto o = RunWithOwnStreams(
	    Script("echo one; echo two >&2; echo three; printf 'four' >&2; exit 3"), fd, fd);
	::close(fd);
	EXPECT_EQ(o.how, HostEnd::Exited);
	EXPECT_EQ(o.code, 3);
	EXPECT_EQ(Read("SCREEN"), "one\ntwo\nthree\nfour");
	EXPECT_EQ(KeptChildOutput().Lines(), (Lines{"one", "two", "three", "four"}));
	// Turning it on again forgets the last child's lines.
	KeepChildOutput(true);
	EXPECT_TRUE(KeptChildOutput().Lines().empty());
}

TEST_F(ChildOutputTest, TwoFilesKeepTheirOwnStreams)
{
	KeepChildOutput(true);
	const int out = Create("OUT");
	const int err = Create("ERR");
	RunWithOwnStreams(Script("echo one; echo two >&2; echo three"), out, err);
	::close(out);
	::close(err);
	EXPECT_EQ(Read("OUT"), "one\nthree\n");
	EXPECT_EQ(Read("ERR"), "two\n");
	Lines kept = KeptChildOutput().Lines();
	std::sort(kept.begin(), kept.end());
	EXPECT_EQ(kept, (Lines{"one", "three", "two"}));
}

// Megabytes reach the file whole while only the tail is kept.
TEST_F(ChildOutputTest, MegabytesPassWhole)
{
	KeepChildOutput(true);
	const int fd = Create("SCREEN");
	RunWithOwnStreams(Script("i=0; while [ $i -lt 20 ]; do head -c 262144 /dev/zero | tr '\\0' x;"
	                         " echo; i=$((i+1)); done >&2; echo end"),
	                  fd, fd);
	::close(fd);
	struct stat st {
	};
	ASSERT_EQ(::stat(Host("SCREEN").c_str(), &st), 0);
	EXPECT_EQ(st.st_size, 20 * 262145 + 4);
	const Lines kept = KeptChildOutput().Lines();
	ASSERT_EQ(kept.size(), 20u);
	EXPECT_EQ(kept.front(), std::string(200, 'x'));
	EXPECT_EQ(kept.back(), "end");
}

// Off, redirected elsewhere, or a terminal: the child writes to its descriptor itself.
TEST_F(ChildOutputTest, OnlyTheProgramsOwnStreamsThatAreNoTerminalPassThrough)
{
	const std::string probe = "readlink /proc/$$/fd/1; [ -t 2 ] && echo terminal >&2; exit 0";
	const int screen = Create("SCREEN");
	struct Case {
		const char *what;
		bool keep;
		bool redirect;
		bool terminal;
	} cases[] = {
	    {"kept off", false, false, false},
	    {"redirected", true, true, false},
	    {"a terminal", true, false, true},
	};
	for (const Case &c : cases) {
		KeepChildOutput(true); // forgets the last case's lines
		KeepChildOutput(c.keep);
		HostRun run = Script(probe);
		const int redirected = Create("FILE");
		int terminal = -1;
		int err = screen;
		if (c.redirect) {
			run.std_fds[1] = redirected;
		}
		if (c.terminal) {
			const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
			ASSERT_GE(master, 0);
			ASSERT_EQ(::grantpt(master), 0);
			ASSERT_EQ(::unlockpt(master), 0);
			terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
			ASSERT_GE(terminal, 0);
			err = terminal;
			RunWithOwnStreams(run, screen, err);
			char buffer[64] = {};
			const ssize_t n = ::read(master, buffer, sizeof buffer - 1);
			EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
			          "terminal\r\n")
			    << c.what;
			::close(terminal);
			::close(master);
		} else {
			RunWithOwnStreams(run, screen, err);
		}
		::close(redirected);
		const std::string where = c.redirect ? Read("FILE") : Read("SCREEN");
		if (c.terminal) {
			// The child's error was the terminal itself; its output, no terminal, passed
			// through and was kept.
			const Lines kept = KeptChildOutput().Lines();
			ASSERT_EQ(kept.size(), 1u) << c.what;
			EXPECT_EQ(kept[0].rfind("pipe:", 0), 0u) << c.what;
			EXPECT_EQ(where, kept[0] + "\n") << c.what;
		} else {
			EXPECT_EQ(where, (c.redirect ? Host("FILE") : Host("SCREEN")) + "\n") << c.what;
			EXPECT_TRUE(KeptChildOutput().Lines().empty()) << c.what;
		}
		::ftruncate(screen, 0);
		::lseek(screen, 0, SEEK_SET);
	}
	::close(screen);
}

// A destination that fails (a pipe nobody reads any more) gets nothing more, and the child
// still writes all it has to say.
TEST_F(ChildOutputTest, AFailedDestinationDoesNotHoldTheChild)
{
	KeepChildOutput(true);
	int p[2];
	ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
	::close(p[0]);
	const auto o = RunWithOwnStreams(
	    Script("head -c 1048576 /dev/zero; echo; echo end; exit 0"), p[1], p[1]);
	::close(p[1]);
	EXPECT_EQ(o.how, HostEnd::Exited);
	EXPECT_EQ(o.code, 0);
	ASSERT_FALSE(KeptChildOutput().Lines().empty());
	EXPECT_EQ(KeptChildOutput().Lines().back(), "end");
}

// A destination that stops reading (a pipe whose reader never reads) takes what it can
// while the child runs; once the child has ended, the program waits on it a moment only,
// and what the child wrote is still kept.
TEST_F(ChildOutputTest, ADestinationThatStopsReadingDoesNotHoldTheProgram)
{
	KeepChildOutput(true);
	int p[2];
	ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
	const auto start = std::chrono::steady_clock::now();
	const auto o = RunWithOwnStreams(
	    Script("head -c 90000 /dev/zero | tr '\\0' x; echo; echo end; exit 0"), p[1], p[1]);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
	::close(p[0]);
	::close(p[1]);
	EXPECT_EQ(o.how, HostEnd::Exited);
	ASSERT_FALSE(KeptChildOutput().Lines().empty());
	EXPECT_EQ(KeptChildOutput().Lines().back(), "end");
}

// A process the child leaves behind with the pipe open does not hold the program up.
TEST_F(ChildOutputTest, WhatTheChildLeftBehindDoesNotHoldTheProgram)
{
	KeepChildOutput(true);
	const int fd = Create("SCREEN");
	const auto start = std::chrono::steady_clock::now();
	RunWithOwnStreams(Script("(sleep 3; echo late) & echo early"), fd, fd);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
	::close(fd);
	EXPECT_EQ(KeptChildOutput().Lines(), Lines{"early"});
}

} // namespace
