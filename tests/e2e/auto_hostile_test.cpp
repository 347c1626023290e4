// The inbound directory as hostile input, on the three chained real weeks of 2023 (days
// 048, 055, 062 and 069), zipped by the real zip: links are never followed, members named
// after DOS devices are never opened and never stop a later run, a killed run's
// temporaries are swept, a flood of junk never keeps the real weeks waiting, and the
// directory holding a new edition is synced before anything it supersedes is deleted.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;

struct RealWeek {
	std::string diff_name; // NODEDIFF.055
	std::string diff;      // its bytes
	std::string expected;  // the edition it makes, without the final Ctrl-Z
};

class HostileInboundTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		const std::string data = testsupport::RealNodelistData();
		const char *folders[] = {"tqwnet-2023-02-17_to_2023-02-24__2f7fd146",
		                         "tqwnet-2023-02-24_to_2023-03-03__d8e80f9d",
		                         "tqwnet-2023-03-03_to_2023-03-10__2415c66e"};
		const char *days[] = {"055", "062", "069"};
		for (int i = 0; i < 3 && !data.empty(); ++i) {
			const fs::path folder = fs::path(data) / folders[i];
			RealWeek w;
			w.diff_name = std::string("NODEDIFF.") + days[i];
			w.diff = testsupport::ReadHostFile((folder / w.diff_name).string());
			w.expected = testsupport::ReadHostFile((folder / ("expected." + std::string(days[i]))).string());
			if (i == 0) {
				first_list_ = testsupport::ReadHostFile((folder / "NODELIST.048").string());
			}
			if (!w.diff.empty() && !w.expected.empty()) {
				w.expected.pop_back(); // the final Ctrl-Z
				weeks_.push_back(w);
			}
		}
		if (weeks_.size() != 3 || first_list_.empty()) {
			GTEST_SKIP() << "no real nodelist data beside the checkout";
		}
		Write("FIDO/NL/NODELIST.048", first_list_);
		Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.*",
		        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
		        "ENDDIFF"});
	}
	// A ZIP archive of the members, written by the real zip.
	std::string Zip(const std::vector<std::pair<std::string, std::string>> &members)
	{
		testsupport::RemoveHostTree(Host("PACK"));
		std::vector<std::string> argv = {"zip", "-q", "A.ZIP"};
		for (const auto &[name, data] : members) {
			Write("PACK/" + name, data);
			argv.push_back(name);
		}
		EXPECT_EQ(RunHost(Host("PACK"), argv), 0);
		const std::string zip = Read("PACK/A.ZIP");
		testsupport::RemoveHostTree(Host("PACK"));
		return zip;
	}
	// Week i zipped as the inbound NODEDIFF.Zdd.
	void Arrives(std::size_t i)
	{
		const RealWeek &w = weeks_[i];
		Write("FIDO/IN/NODEDIFF.Z" + w.diff_name.substr(10), Zip({{w.diff_name, w.diff}}));
	}
	// The nodelist directory holds the edition of week i alone, as distributed.
	void ExpectEditionOf(std::size_t i)
	{
		const std::string name = "NODELIST." + weeks_[i].diff_name.substr(9);
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{name});
		EXPECT_TRUE(Read("FIDO/NL/" + name) == weeks_[i].expected) << name << " differs";
	}
	// korvel -AUTO with standard input open and never at its end (a FIFO opened for
	// reading and writing), stopped after a minute should it wait on it.
	testsupport::RunResult RunWithStdinOpen()
	{
		const std::string fifo = Host("STDIN.FIFO");
		::unlink(fifo.c_str());
		EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
		testsupport::RunOptions options;
		options.program = "/bin/sh";
		options.cwd_relative = "FIDO";
		return testsupport::RunKorvel(root_,
		                              {"-c", "exec timeout 60 \"$0\" -AUTO <>\"$1\"",
		                               Host("FIDO/KORVEL.EXE"), fifo},
		                              options);
	}
	// The host's strace, empty when there is none.
	static std::string StraceProgram()
	{
		for (const char *path : {"/usr/bin/strace", "/bin/strace"}) {
			if (::access(path, X_OK) == 0) {
				return path;
			}
		}
		return {};
	}
	std::vector<std::string> LogTexts()
	{
		return logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
	}
	static mode_t ModeOf(const std::string &host)
	{
		struct stat st {
		};
		return ::stat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
	}
	std::vector<RealWeek> weeks_;
	std::string first_list_;
};

// An inbound link is never used, whatever it leads to; the week beside it is applied. The
// secret it leads to is read by no one: its bytes never reach the nodelist directory.
TEST_F(HostileInboundTest, InboundLinksAreNeverFollowed)
{
	struct Case {
		const char *what;
		std::function<void()> target; // makes what the link leads to, SECRET
	};
	const Case cases[] = {
	    {"a file of mode 0600",
	     [&] {
		     Write("SECRET", Zip({{"NODEDIFF.055", weeks_[0].diff}}));
		     ::chmod(Host("SECRET").c_str(), 0600);
	     }},
	    {"a directory", [&] { testsupport::MakeHostDir(Host("SECRET")); }},
	    {"nothing", [] {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		testsupport::RemoveHostTree(Host("SECRET"));
		testsupport::RemoveHostTree(Host("FIDO/IN"));
		testsupport::MakeHostDir(Host("FIDO/IN"));
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.048", first_list_);
		c.target();
		const std::string secret_before = testsupport::ReadHostFile(Host("SECRET"));
		ASSERT_EQ(::symlink(Host("SECRET").c_str(), Host("FIDO/IN/NODEDIFF.Z55").c_str()), 0);
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, 65) << r.err;
		const std::string line =
		    "  NODEDIFF.Z55 is a symbolic link! Not followed, kept in the inbound directory.";
		EXPECT_NE(r.err.find("\n" + line + "\n"), std::string::npos) << r.err;
		EXPECT_EQ(autotest::AttributeOfRow(r.dump, line), "0C");
		struct stat st {
		};
		ASSERT_EQ(::lstat(Host("FIDO/IN/NODEDIFF.Z55").c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
		EXPECT_EQ(testsupport::ReadHostFile(Host("SECRET")), secret_before);
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.048"});
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
}

// What the run writes from an inbound file of mode 0600 is readable by its owner alone:
// the new edition made from it, as the copy in the work directory was.
TEST_F(HostileInboundTest, WhatIsWrittenIsNoMoreReadableThanWhatWasRead)
{
	Arrives(0);
	::chmod(Host("FIDO/IN/NODEDIFF.Z55").c_str(), 0600);
	::chmod(Host("FIDO/NL/NODELIST.048").c_str(), 0644);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	ExpectEditionOf(0);
	EXPECT_EQ(ModeOf(Host("FIDO/NL/NODELIST.055")), 0600u);

	// From an ordinary inbound file, the old edition's mode.
	Arrives(1);
	::chmod(Host("FIDO/NL/NODELIST.055").c_str(), 0640);
	EXPECT_EQ(RunAuto().exit_code, 0);
	ExpectEditionOf(1);
	EXPECT_EQ(ModeOf(Host("FIDO/NL/NODELIST.062")), 0640u);
}

// A member named after a DOS device is never opened (NUL would read as empty, CON would
// wait on standard input, left open here) and never stays in the work directory: the next
// run, with the real week beside it, applies the week.
TEST_F(HostileInboundTest, MembersNamedAfterDosDevicesNeitherHangNorStick)
{
	for (const char *member : {"NUL.055", "CON.055", "con.055", "AUX.055", "CLOCK$.055"}) {
		SCOPED_TRACE(member);
		testsupport::RemoveHostTree(Host("FIDO/IN"));
		testsupport::MakeHostDir(Host("FIDO/IN"));
		Write("FIDO/IN/NODEDIFF.Z99", Zip({{member, weeks_[0].diff}}));
		const auto r = RunWithStdinOpen();
		EXPECT_EQ(r.exit_code, 65) << r.err;
		EXPECT_NE(r.err.find(", the name of a DOS device! Not opened, kept in the inbound "
		                     "directory.\n"),
		          std::string::npos)
		    << r.err;
		EXPECT_FALSE(Exists("FIDO/!99")) << r.err;
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.048"});
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z99"});
	}
	// A work directory the last run could not remove, with a device-named member in it,
	// is emptied by its host names.
	Write("FIDO/!99/NUL.346", "left");
	Write("FIDO/!99/SUB/CON", "left");
	Arrives(0);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 65) << r.err; // the device-named archive is still refused
	EXPECT_EQ(r.err.find("cannot be made"), std::string::npos) << r.err;
	ExpectEditionOf(0);
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// Temporaries a killed run left beside the editions are removed by the next run, with one
// log line, even when they take every temporary name there is.
TEST_F(HostileInboundTest, AKilledRunsTemporariesAreSweptByTheNext)
{
	const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	std::size_t made = 0;
	for (const char a : digits) {
		for (const char b : digits) {
			Write(std::string("FIDO/NL/NODELIST.$") + a + b, "part of an edition");
			++made;
		}
	}
	// Not a temporary's name: stays.
	Write("FIDO/NL/NODELIST.$$$", "the sysop's");
	Arrives(0);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.$$$", "NODELIST.055"}));
	const std::vector<std::string> log = LogTexts();
	EXPECT_EQ(std::count(log.begin(), log.end(),
	                     "+ removed " + std::to_string(made) +
	                         " temporary files left by a run that was killed"),
	          1)
	    << Read("FIDO/KORVEL.LOG");

	// A run that was really killed while it wrote the edition, or the mark of the compile
	// owed or the report in the home: its temporary stays, and the next run removes it.
	// Another program's temporary, in the home or beside the editions, is not Korvel's to
	// remove, nor one in the home when a section copies there.
	Write("FIDO/NL/NODELIST.$00", "cut short");
	Write("FIDO/NL/FDNODE.$01", "the compiler's");
	Write("FIDO/KORVEL.$00", "; Korvel: the nodelist compilers owe a run.");
	Write("FIDO/MAILER.$01", "the mailer's");
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.*",
	        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
	        "ENDDIFF", "NODEDIFF=README.*", "COPYTO=README.TXT", "ENDDIFF"});
	Arrives(1);
	EXPECT_EQ(RunAuto().exit_code, 0);
	EXPECT_EQ(Names("FIDO/NL"),
	          (std::vector<std::string>{"FDNODE.$01", "NODELIST.$$$", "NODELIST.062"}));
	EXPECT_FALSE(Exists("FIDO/KORVEL.$00"));
	EXPECT_TRUE(Exists("FIDO/MAILER.$01"));
}

// 2,030 inbound files that are no nodediffs, beside the three real weeks: all three
// are applied in one run, each junk file is kept with its line, and in the next run the
// files refused before come after a new one.
TEST_F(HostileInboundTest, AFloodOfJunkNeverKeepsTheRealWeeksWaiting)
{
	const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	std::size_t junk = 0;
	for (std::size_t n = 0; junk < 2000; ++n) {
		const std::string ext = {digits[n / 1296], digits[n / 36 % 36], digits[n % 36]};
		Write("FIDO/IN/NODEDIFF." + ext, "junk " + std::to_string(n) + "\r\nA1\r\nx\r\n");
		++junk;
	}
	// Some more in archives. Each junk file is taken for a nodediff, used as it is or
	// unpacked, and held until the real ones need the room.
	const std::string junk_zip = Zip({{"NODEDIFF.001", "no nodelist\r\nA1\r\nx\r\n"}});
	for (std::size_t n = 0; n < 30; ++n) {
		Write("FIDO/IN/NODEDIFF.Y" + std::string{digits[n / 36 % 36], digits[n % 36]},
		      junk_zip);
	}
	for (std::size_t i = 0; i < weeks_.size(); ++i) {
		Arrives(i);
	}
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 65) << r.err.substr(r.err.size() - 2000);
	ExpectEditionOf(2);
	EXPECT_EQ(Names("FIDO/IN").size(), 2030u);
	EXPECT_EQ(r.err.find("left for the next run"), std::string::npos);
	const std::vector<std::string> log = LogTexts();
	EXPECT_EQ(log.back(),
	          "! done with failures: 2033 files found, 3 used, 2030 kept, exit code 65");
	// Every kept file is remembered with its size and time.
	const std::string refused = Read("FIDO/KORVEL.REF");
	EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 2030);

	// The next run looks at a new file first.
	Write("FIDO/IN/NODEDIFF.NEW", "junk too\r\n");
	RunAuto();
	const std::vector<std::string> next = LogTexts();
	const auto found = std::find_if(next.begin() + static_cast<long>(log.size()), next.end(),
	                                [](const std::string &t) { return t.starts_with("+ found"); });
	ASSERT_NE(found, next.end());
	EXPECT_TRUE(found->starts_with("+ found NODEDIFF.NEW in ")) << *found;
}

// A table full of nodediffs that could all be used: the ones past its room wait for the
// next run, and the line says how many.
TEST_F(HostileInboundTest, FilesPastTheTablesRoomWaitAndAreCounted)
{
	const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	for (std::size_t n = 0; n < 300; ++n) {
		// A letter last: no archive's name.
		Write("FIDO/IN/NODEDIFF." + std::string{digits[n / 36], digits[n % 36], 'W'},
		      weeks_[0].diff);
	}
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 65);
	EXPECT_NE(r.err.find("\n  44 more files match NODEDIFF.*: left for the next run.\n"),
	          std::string::npos)
	    << r.err.substr(r.err.size() - 1000);
	EXPECT_EQ(Names("FIDO/NL").size(), 1u);
	// The copies the table held are the applied week again, and go with it; the rest stay.
	EXPECT_EQ(Names("FIDO/IN").size(), 44u);
	const std::vector<std::string> log = LogTexts();
	ASSERT_FALSE(log.empty());
	EXPECT_NE(log.back().find(": 300 files found, 256 used, 44 waiting, 0 kept"),
	          std::string::npos)
	    << log.back();
}

// Under strace: the rename that gives the new edition its name is followed by an fsync of
// the nodelist directory before the old edition and the inbound file are unlinked.
TEST_F(HostileInboundTest, TheDirectoryIsSyncedBeforeTheDeletions)
{
	if (StraceProgram().empty() ||
	    RunHost(root_, {StraceProgram(), "-o", "/dev/null", "true"}) != 0) {
		GTEST_SKIP() << "strace is missing or ptrace is not allowed";
	}
	Arrives(0);
	const std::string trace = Host("TRACE.TXT");
	testsupport::RunOptions options;
	options.program = StraceProgram();
	options.cwd_relative = "FIDO";
	// The leak check of a sanitized build cannot run under ptrace.
	const char *asan = std::getenv("ASAN_OPTIONS");
	options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan ? ":" : "") +
	                              "detect_leaks=0";
	const testsupport::RunResult r = testsupport::RunKorvel(
	    root_,
	    {"-f", "-y", "-o", trace, "-e",
	     "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat",
	     Host("FIDO/KORVEL.EXE"), "-AUTO"},
	    options);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	ExpectEditionOf(0);
	std::ifstream in(trace);
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	const auto at = [&](const std::string &a, const std::string &b, std::size_t from = 0) {
		for (std::size_t i = from; i < lines.size(); ++i) {
			if (lines[i].find(a) != std::string::npos && lines[i].find(b) != std::string::npos) {
				return i;
			}
		}
		return lines.size();
	};
	const std::size_t renamed = at("rename", "NODELIST.055\"");
	const std::size_t synced = at("fsync(", Host("FIDO/NL") + ">", renamed);
	const std::size_t old_gone = at("unlink", "NL/NODELIST.048\"");
	const std::size_t inbound_gone = at("unlink", "IN/NODEDIFF.Z55\"");
	ASSERT_LT(renamed, lines.size()) << testsupport::ReadHostFile(trace);
	ASSERT_LT(synced, lines.size()) << testsupport::ReadHostFile(trace);
	EXPECT_LT(synced, old_gone);
	EXPECT_LT(synced, inbound_gone);
	EXPECT_LT(old_gone, lines.size());
	EXPECT_LT(inbound_gone, lines.size());
}

} // namespace
