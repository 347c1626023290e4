// What the automatic run does with what it must never follow or lose: whatever stands at
// the work directory's name, an ARC archive as Debian's arc writes a small file, a COPYTO
// that names a directory, a copy cut off by a full disk or by a termination signal. The
// good edition and every file outside the configured directories stay as they were.
#include "tests/e2e/auto_fixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace
{

using autotest::AutoRunTest;
using autotest::RunHost;
using autotest::SampleDiff;
using autotest::SampleList;

// Takes a delivered nodelist into the nodelist directory.
const std::vector<std::string> TakeSection = {
    "INBOUND=C:\\FIDO\\IN",
    "NODELIST=C:\\FIDO\\NL",
    "NODEDIFF=NODELIST.*",
    "KILLDIFF=YES",
    "ENDDIFF",
};

// Whatever stands at !99 and is no real directory is removed itself, never followed: the
// sentinel beside or behind it stays, the run uses a real directory of its own.
TEST_F(AutoRunTest, AWorkDirectoryThatIsNoRealDirectoryIsReplacedNeverFollowed)
{
	struct Case {
		const char *what;
		std::function<void()> place;
	};
	const Case cases[] = {
	    {"a link to a directory holding a sentinel",
	     [&] { ASSERT_EQ(::symlink(Host("ELSEWHERE").c_str(), Host("FIDO/!99").c_str()), 0); }},
	    {"a link to a file",
	     [&] {
		     ASSERT_EQ(::symlink(Host("ELSEWHERE/NODELIST.001").c_str(),
		                         Host("FIDO/!99").c_str()),
		               0);
	     }},
	    {"a dangling link",
	     [&] { ASSERT_EQ(::symlink(Host("NOWHERE").c_str(), Host("FIDO/!99").c_str()), 0); }},
	    {"a plain file", [&] { Write("FIDO/!99", "left by someone"); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Write("ELSEWHERE/NODELIST.001", "the sentinel");
		Write("FIDO/IN/NODELIST.002", autotest::SmallEdition(2));
		c.place();
		Config(TakeSection);
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_EQ(Read("ELSEWHERE/NODELIST.001"), "the sentinel");
		EXPECT_EQ(Names("ELSEWHERE"), std::vector<std::string>{"NODELIST.001"});
		EXPECT_EQ(Read("FIDO/NL/NODELIST.002"), autotest::SmallEdition(2));
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		struct stat st {
		};
		EXPECT_NE(::lstat(Host("FIDO/!99").c_str(), &st), 0) << "!99 left behind";
		testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.002"));
	}
}

// When no real directory can be made at !99 the run stops at once: exit 73, one line, and
// nothing else changes.
TEST_F(AutoRunTest, AWorkDirectoryThatCannotBeMadeStopsTheRunBeforeAnythingElse)
{
	Write("FIDO/!99", "read-only, so it cannot be removed");
	testsupport::SetHostReadOnly(Host("FIDO/!99"), true);
	Write("FIDO/IN/NODELIST.002", "this week's");
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NEWNL", "NODEDIFF=NODELIST.*",
	        "KILLDIFF=YES", "ENDDIFF"});
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 73);
	const std::string line = "  Work directory C:\\FIDO\\!99 cannot be made!";
	// The reason follows in light red.
	const std::string reason = "  A real directory is needed at C:\\FIDO\\!99 (" +
	                           Host("FIDO/!99") +
	                           "): what stands there must be removable, and the home writable.";
	EXPECT_EQ(r.err, line + "\n" + reason + "\n\nDone!\n");
	EXPECT_EQ(autotest::AttributeOfRow(r.dump, line), "0C");
	EXPECT_EQ(autotest::AttributeOfRow(r.dump, reason.substr(0, 80)), "0C");
	EXPECT_EQ(Names("FIDO"), (std::vector<std::string>{"!99", "IN", "KORVEL.CFG", "KORVEL.EXE",
	                                                   "KORVEL.LCK", "KORVEL.LOG", "NL"}));
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODELIST.002"});
	testsupport::SetHostReadOnly(Host("FIDO/!99"), false);
}

// A file that fails (here the new edition's name is taken by a directory, then a copy to a
// directory that does not exist) fails alone: the next file, the next section and the
// processors run, the work directory goes, and the run ends with 65.
TEST_F(AutoRunTest, OneFileFailingNeverEndsTheRun)
{
	Write("FIDO/NL/NODELIST.334", SampleList());
	testsupport::MakeHostDir(Host("FIDO/NL/NODELIST.341"));
	Write("FIDO/IN/NODEDIFF.Z41", autotest::StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	Write("FIDO/IN/NODELIST.Z41", autotest::StoredZip({{"NODELIST.341", SampleList()}}));
	Write("FIDO/IN/NODELIST.002", autotest::SmallEdition(2));
	const testsupport::RunOptions options = WithRecordingMakenl();
	std::vector<std::string> config = autotest::ApplySection;
	config.insert(config.end(), {"NODEDIFF=NODELIST.Z*", "COPYTO=C:\\NOPE\\NODELIST.TXT",
	                             "KILLDIFF=YES", "ENDDIFF", "NODEDIFF=NODELIST.0*",
	                             "KILLDIFF=YES", "ENDDIFF", "PROCESSOR=MAKENL"});
	Config(config);
	const auto r = RunAuto(options);
	EXPECT_EQ(r.exit_code, 65) << r.err;
	EXPECT_EQ(r.out, "");
	EXPECT_NE(
	    r.err.find("Applying NODEDIFF.341 to NODELIST.334"
	               "... Error!\n  NODEDIFF.Z41 not used! Kept in the inbound directory.\n"),
	    std::string::npos)
	    << r.err;
	EXPECT_NE(r.err.find("  Copy to C:\\NOPE\\NODELIST.TXT failed!\n"), std::string::npos)
	    << r.err;
	EXPECT_EQ(Names("FIDO/IN"), (std::vector<std::string>{"NODEDIFF.Z41", "NODELIST.Z41"}));
	EXPECT_EQ(Read("FIDO/NL/NODELIST.002"), autotest::SmallEdition(2));
	EXPECT_EQ(Read("FIDO/NL/NODELIST.334"), SampleList());
	EXPECT_EQ(Read("RAN.TXT"), Host("FIDO") + "\n");
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// Debian's arc stores a small file with method 02: an ARC archive like any other.
// A read-only file an archive brought along stays in the work directory no longer than its
// section: the next section, whose own archive unpacks nothing, must not take it for its
// nodediff and delete its inbound file as used.
TEST_F(AutoRunTest, WhatOneSectionUnpackedIsNeverTakenByTheNext)
{
	Write("PACK/NODEDIFF.341", SampleDiff());
	ASSERT_EQ(::chmod(Host("PACK/NODEDIFF.341").c_str(), 0444), 0);
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "P.ZIP", "NODEDIFF.341"}), 0);
	Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/P.ZIP"));
	Write("FIDO/IN/OTHERDIF.Z41", "PK\x03\x04" + std::string(60, 'x')); // unpacks nothing
	Write("FIDO/NL/NODELIST.334", SampleList());
	Write("FIDO/NL/OTHERLST.334", SampleList());
	std::vector<std::string> cfg = autotest::ApplySection;
	for (const char *line : {"NODEDIFF=OTHERDIF.*", "DIFFFILE=YES", "TARGETLIST=OTHERLST",
	                         "KILLDIFF=YES", "ENDDIFF"}) {
		cfg.emplace_back(line);
	}
	Config(cfg);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 65) << r.err;
	EXPECT_NE(r.err.find("OTHERDIF.Z41 not used! Kept in the inbound directory."),
	          std::string::npos)
	    << r.err;
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"OTHERDIF.Z41"});
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.341", "OTHERLST.334"}));
	EXPECT_FALSE(Exists("FIDO/!99"));
}

TEST_F(AutoRunTest, AnArcArchiveOfASmallFileIsUnpacked)
{
	if (!autotest::HostHas("arc")) {
		GTEST_FAIL() << "arc is not installed (scripts/test.sh installs it)";
	}
	// An edition small enough to be stored, its first line stating its checksum.
	const std::string body = ",1,N\r\n";
	char first[40];
	std::snprintf(
	    first, sizeof first, ";A Day number 341 : %05u\r\n",
	    unsigned{Crc16Update(0, reinterpret_cast<const uint8_t *>(body.data()), body.size())});
	const std::string small = first + body;
	Write("PACK/NODELIST.341", small);
	ASSERT_EQ(RunHost(Host("PACK"), {"arc", "a", "ARCHIVE.ARC", "NODELIST.341"}), 0);
	const std::string archive = Read("PACK/ARCHIVE.ARC");
	ASSERT_EQ(archive.substr(0, 2), std::string("\x1A\x02", 2));
	Write("FIDO/IN/NODELIST.A41", archive);
	Config(TakeSection);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
	EXPECT_EQ(Read("FIDO/NL/NODELIST.341"), small);
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
}

// COPYTO naming a directory copies into it under the unpacked file's name, with or without
// a trailing backslash.
TEST_F(AutoRunTest, CopyToADirectoryCopiesIntoItUnderTheFilesName)
{
	for (const char *copy_to : {"COPYTO=C:\\BBS\\NL\\", "COPYTO=C:\\BBS\\NL"}) {
		SCOPED_TRACE(copy_to);
		testsupport::MakeHostDir(Host("BBS/NL"));
		Write("FIDO/IN/NODELIST.Z41",
		      autotest::StoredZip({{"NODELIST.341", SampleList()}}));
		Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.Z*",
		        copy_to, "KILLDIFF=YES", "ENDDIFF"});
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_EQ(Names("BBS/NL"), std::vector<std::string>{"NODELIST.341"});
		EXPECT_EQ(Read("BBS/NL/NODELIST.341"), SampleList());
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		testsupport::RemoveHostTree(Host("BBS"));
	}
}

// A nodelist directory too full for the delivered edition: the copy fails, the good
// edition stays byte for byte, the inbound file is kept. The directory is a small tmpfs
// in a mount namespace of a child of the test, which checks what it holds before the
// namespace goes; where no namespace can be had the test is skipped.
TEST_F(AutoRunTest, AFullNodelistDirectoryLeavesTheGoodEditionWhole)
{
	testsupport::RunOptions gen;
	gen.program = KORVEL_NLGEN;
	ASSERT_EQ(testsupport::RunKorvel(root_,
	                                 {"--bytes", "600K", "--day", "332", "--list", "GOOD.332",
	                                  "--diff", "DIFF.339", "--next", "NEXT.339"},
	                                 gen)
	              .exit_code,
	          0);
	const std::string good = Read("GOOD.332");
	Write("FIDO/IN/NODELIST.332", Read("NEXT.339"));
	Config(TakeSection);
	enum : int { Held = 0, NoNamespace = 77, Lost = 1, WrongExit = 2 };
	const pid_t pid = ::fork();
	if (pid == 0) {
		if (::unshare(CLONE_NEWNS) != 0 ||
		    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
		    ::mount("tmpfs", Host("FIDO/NL").c_str(), "tmpfs", 0, "size=1000k") != 0) {
			::_exit(NoNamespace);
		}
		Write("FIDO/NL/NODELIST.332", good);
		const auto r = RunAuto();
		const bool whole = Read("FIDO/NL/NODELIST.332") == good &&
		                   Names("FIDO/NL") == std::vector<std::string>{"NODELIST.332"};
		::_exit(!whole ? Lost : r.exit_code != 65 ? WrongExit : Held);
	}
	int status = 0;
	ASSERT_EQ(::waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	if (WEXITSTATUS(status) == NoNamespace) {
		GTEST_SKIP() << "no mount namespace for a small tmpfs";
	}
	EXPECT_EQ(WEXITSTATUS(status), Held) << "1: the good edition was cut, 2: not exit 65";
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODELIST.332"});
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// A termination signal in the middle of a large copy, into the work directory or out of
// it into the nodelist directory, leaves the edition there as it was and no temporary file;
// the next run takes the file.
TEST_F(AutoRunTest, ATerminationSignalDuringACopyLeavesTheEditionAsItWas)
{
	std::string lines;
	for (int i = 0; lines.size() < (96u << 20); ++i) {
		lines += ",1" + std::to_string(i) +
		         ",Sysop_Node,Somewhere,Some_One,-Unpublished-,300\r\n";
	}
	const std::string big = autotest::EditionOf(1, lines);
	Write("PACK/NODELIST.001", big);
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "NODELIST.ZIP", "NODELIST.001"}), 0);
	struct Case {
		const char *inbound;
		std::string source; // PACK/ file taken as the inbound file
		std::string signal_after;
	};
	const Case cases[] = {
	    // The copy into the work directory follows the line at once.
	    {"NODELIST.001", "PACK/NODELIST.001", "Found nodelist archive: NODELIST.001\n"},
	    // The copy into the nodelist directory follows the unpacking.
	    {"NODELIST.Z01", "PACK/NODELIST.ZIP", "Extracting from archive: NODELIST.Z01...\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.inbound);
		testsupport::RemoveHostTree(Host("FIDO/!99"));
		Write("FIDO/NL/NODELIST.001", "the good edition");
		Write(std::string("FIDO/IN/") + c.inbound, Read(c.source));
		Config(TakeSection);
		testsupport::RunOptions options;
		options.interrupt_on_err = c.signal_after;
		options.interrupt_signal = SIGTERM;
		const auto r = RunAuto(options);
		if (r.exit_code == 0) {
			ADD_FAILURE() << "the copy ended before the signal came";
			continue;
		}
		EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
		EXPECT_EQ(Read("FIDO/NL/NODELIST.001"), "the good edition");
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.001"});
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{c.inbound});
		for (const std::string &name : Names("FIDO/!99")) {
			EXPECT_EQ(name.find(".$"), std::string::npos) << name << " left behind";
		}

		const auto again = RunAuto();
		EXPECT_EQ(again.exit_code, 0) << again.err;
		EXPECT_TRUE(Read("FIDO/NL/NODELIST.001") == big);
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
}

} // namespace
