// Where the console's lines go and in what form: the journal's priorities when standard
// error is the journal, plain text on a terminal that asks for it.
#include "tests/e2e/auto_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using autotest::AutoRunTest;

TEST_F(AutoRunTest, OnTheJournalFailureLinesCarryPriority3AndWarnings4)
{
	Write("FIDO/NL/NODELIST.327", ";A Nodelist for Friday, November 22, 2024 -- Day number 327 : 00000\r\n");
	Write("FIDO/IN/NODEDIFF.341", autotest::SampleDiff());
	std::vector<std::string> cfg = autotest::ApplySection;
	cfg.push_back("PROCESOR=MAKENL");
	Config(cfg);
	for (const bool journal : {true, false}) {
		SCOPED_TRACE(journal ? "journal" : "a pipe");
		testsupport::RunOptions options;
		options.journal_stream = journal;
		if (!journal) {
			// A JOURNAL_STREAM inherited from elsewhere names another stream: a plain pipe.
			options.env["JOURNAL_STREAM"] = "8:12345";
		}
		const auto r = RunAuto(options);
		EXPECT_EQ(r.exit_code, 65) << r.err;
		const std::string p3 = journal ? "<3>" : "";
		const std::string p4 = journal ? "<4>" : "";
		EXPECT_NE(("\n" + r.err).find("\n" + p4 + "  KORVEL.CFG: line 9: unknown key PROCESOR= ignored.\n"),
		          std::string::npos)
		    << r.err;
		EXPECT_NE(r.err.find("\nFound nodelist archive: NODEDIFF.341\n"), std::string::npos)
		    << r.err;
		EXPECT_NE(r.err.find("\n" + p3 + "  NODEDIFF.341 needs the edition of day 334"),
		          std::string::npos)
		    << r.err;
		if (!journal) {
			EXPECT_EQ(("\n" + r.err).find("\n<"), std::string::npos) << r.err;
		}
		// The screen and the log keep their own forms.
		EXPECT_EQ(r.dump.find("<3>"), std::string::npos);
		EXPECT_EQ(Read("FIDO/KORVEL.LOG").find("<3>"), std::string::npos);
	}
}

// Runs korvel on a pseudo-terminal as its standard input, output and error, with the
// environment given; everything the terminal received.
std::string RunOnTerminal(const std::string &root, const std::vector<std::string> &env,
                          const std::vector<std::string> &args)
{
	const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
	if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
		return "no pseudo-terminal";
	}
	const std::string slave_name = ::ptsname(master);
	const pid_t pid = ::fork();
	if (pid == 0) {
		::setsid();
		const int slave = ::open(slave_name.c_str(), O_RDWR);
		::dup2(slave, 0);
		::dup2(slave, 1);
		::dup2(slave, 2);
		::close(master);
		if (::chdir(root.c_str()) != 0) {
			_exit(126);
		}
		std::vector<std::string> all = {"KORVEL_DRIVE_C=" + root, "PATH=/usr/bin:/bin"};
		all.insert(all.end(), env.begin(), env.end());
		std::vector<char *> envp;
		for (const std::string &e : all) {
			envp.push_back(const_cast<char *>(e.c_str()));
		}
		envp.push_back(nullptr);
		std::vector<char *> argv = {const_cast<char *>(KORVEL_BINARY)};
		for (const std::string &a : args) {
			argv.push_back(const_cast<char *>(a.c_str()));
		}
		argv.push_back(nullptr);
		::execve(KORVEL_BINARY, argv.data(), envp.data());
		_exit(127);
	}
	std::string got;
	char buffer[4096];
	for (;;) {
		const ssize_t n = ::read(master, buffer, sizeof buffer);
		if (n > 0) {
			got.append(buffer, static_cast<std::size_t>(n));
		} else if (n < 0 && errno == EINTR) {
			continue;
		} else {
			break; // EIO once the program has ended and closed the terminal
		}
	}
	::close(master);
	int status = 0;
	::waitpid(pid, &status, 0);
	return got;
}

TEST_F(AutoRunTest, TermDumbOrNoColorOnATerminalGetPlainText)
{
	Write("W/NODELIST.334", autotest::SampleList());
	Write("W/NODEDIFF.341", autotest::SampleDiff());
	const std::string w = Host("W");
	struct Case {
		std::vector<std::string> env;
		bool escapes;
	};
	const std::vector<Case> cases = {
	    {{"TERM=xterm"}, true},
	    {{"TERM=dumb"}, false},
	    {{"TERM=xterm", "NO_COLOR=1"}, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.env.back());
		testsupport::RemoveHostTree(Host("W/NODELIST.341"));
		const std::string got = RunOnTerminal(w, c.env, {"NODEDIFF.341", "NODELIST.334"});
		EXPECT_EQ(got.find('\x1b') != std::string::npos, c.escapes) << got;
		EXPECT_NE(got.find("Applying NODEDIFF.341 to NODELIST.334... Done!"), std::string::npos)
		    << got;
		EXPECT_TRUE(Exists("W/NODELIST.341"));
	}
}

} // namespace

namespace
{

// The crontab line of korvel(1), as cron runs it: by sh -c, in a bare environment, its
// output what cron would mail.
std::string ManualCrontabLine()
{
	const std::string page = testsupport::ReadHostFile(KORVEL_SOURCE_DIR "/man/korvel.1");
	const std::size_t at = page.find("\n30 4 * * 5  ");
	if (at == std::string::npos) {
		return "";
	}
	return page.substr(at + 13, page.find('\n', at + 1) - at - 13);
}

std::string Replaced(std::string text, const std::string &from, const std::string &to)
{
	for (std::size_t at = text.find(from); at != std::string::npos;
	     at = text.find(from, at + to.size())) {
		text.replace(at, from.size(), to);
	}
	return text;
}

TEST_F(AutoRunTest, TheManualsCrontabLineMailsNothingForAGoodWeekAndTheReasonForABadOne)
{
	if (!autotest::HostHas("chronic")) {
		GTEST_SKIP() << "moreutils (chronic) is not installed";
	}
	const std::string line = ManualCrontabLine();
	ASSERT_NE(line.find("chronic /usr/bin/korvel -auto"), std::string::npos) << line;
	// The FidoNet directory is C:\FIDO here, the drive the test's directory.
	std::string command = Replaced(line, "KORVEL_DRIVE_C=/srv/fido", "KORVEL_DRIVE_C=" + root_);
	command = Replaced(command, "KORVEL_HOME=/srv/fido", "KORVEL_HOME=" + Host("FIDO"));
	command = Replaced(command, "/usr/bin/korvel", KORVEL_BINARY);
	std::string damaged = autotest::SampleDiff();
	damaged[damaged.rfind(",") + 1] ^= 1; // a byte of the last line the nodediff adds
	for (const bool good : {true, false}) {
		SCOPED_TRACE(good ? "good week" : "damaged week");
		FreshWeek();
		Write("FIDO/IN/NODEDIFF.341", good ? autotest::SampleDiff() : damaged);
		const std::string mail = Host("MAIL.TXT");
		const int code = autotest::RunHost(
		    root_, {"env", "-i", "PATH=/usr/bin:/bin", "sh", "-c", command + " >" + mail + " 2>&1"});
		const std::string mailed = Read("MAIL.TXT");
		if (good) {
			EXPECT_EQ(code, 0) << mailed;
			EXPECT_EQ(mailed, "");
			EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
		} else {
			EXPECT_EQ(code, 65) << mailed;
			EXPECT_NE(mailed.find("NODEDIFF.341 not used! Kept in the inbound directory."),
			          std::string::npos)
			    << mailed;
			EXPECT_NE(mailed.find("checksum"), std::string::npos) << mailed;
			EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.334"});
		}
	}
}

} // namespace
