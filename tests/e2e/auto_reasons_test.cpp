// Why a file of the automatic run was not used: the failure's light-red line is followed
// by a light-red line with the reason, and both stand in the run log as failures. Also
// the processors' results, which leave the exit code as it is.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{

using autotest::ApplySection;
using autotest::AttributeOfRow;
using autotest::AutoRunTest;
using autotest::SampleDiff;
using autotest::SampleList;
using autotest::StoredZip;

// One row of the table that Check runs: prepare sets up one cause for leaving the inbound file
// unused, and the texts say how the run must name it. An empty failure means the reason is the
// only line, as for a nodediff that needs another edition.
struct ReasonCase {
	const char *what;
	std::function<void()> prepare;
	std::string failure; // the failure's own line
	std::string reason;  // the line right after it, "%" standing for the test's root
	long file_size_limit_bytes = -1;
	// For a reason that ends in a value the table does not state; Check then reads the rest of the
	// line from the run's own output. Such a row needs a failure line, as the offsets in Check
	// count it.
	bool reason_is_prefix = false;       // the reason line begins with reason
	const char *child_timeout = nullptr; // KORVEL_CHILD_TIMEOUT, when set
};

class ReasonTest : public AutoRunTest
{
protected:
	// Runs one row and looks for the same failure in three places: standard error, the screen dump
	// and the run log. An ASSERT that fails here leaves only this call, so the rows after it still
	// run.
	void Check(const ReasonCase &c)
	{
		SCOPED_TRACE(c.what);
		FreshWeek();
		// Several rows share a failure line. An entry left in the log by an earlier row could be
		// found first, and its reason compared with this row's.
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LOG"));
		c.prepare();
		// A copy, as the row is const and the text changes twice: the root is put in here, and a
		// prefix is replaced by the whole line further down.
		std::string reason = c.reason;
		for (std::size_t at = reason.find('%'); at != std::string::npos;
		     at = reason.find('%', at)) {
			reason.replace(at, 1, root_);
		}
		testsupport::RunOptions options;
		// Set for the run alone, after prepare, so the test can itself write files larger than the
		// limit.
		options.file_size_limit_bytes = c.file_size_limit_bytes;
		if (c.child_timeout != nullptr) {
			options.env["KORVEL_CHILD_TIMEOUT"] = c.child_timeout;
		}
		const auto r = RunAuto(options);
		EXPECT_EQ(r.exit_code, 65) << r.err;
		// A failure whose line says it all (a nodediff that needs another edition) has
		// no line before its reason.
		const std::string lines =
		    (c.failure.empty() ? std::string("\n") : "\n" + c.failure + "\n") + reason;
		// The text searched for joins the failure and the reason with one line feed, so a line
		// between them fails the test.
		const std::size_t at_line = r.err.find(lines);
		EXPECT_NE(at_line, std::string::npos) << r.err;
		if (c.reason_is_prefix && at_line != std::string::npos) {
			const std::size_t end = r.err.find('\n', at_line + lines.size());
			// The 2 stands for the line feeds before and after the failure line. With the 55
			// characters of "not used! Kept in the inbound directory." and its file name, the
			// reason starts 57 after the match and runs up to its own line feed.
			reason = r.err.substr(at_line + c.failure.size() + 2,
			                      end - at_line - c.failure.size() - 2);
		} else {
			// A reason given whole must also end its line, so anything added after it is noticed.
			EXPECT_NE(r.err.find(lines + "\n"), std::string::npos) << r.err;
		}
		if (!c.failure.empty()) {
			EXPECT_EQ(AttributeOfRow(r.dump, c.failure), "0C");
		}
		// A long reason wraps: its first row shows the colour.
		EXPECT_EQ(AttributeOfRow(r.dump, reason.substr(0, 80)), "0C");
		const std::vector<std::string> log =
		    logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
		// The log has the mark "! " where the screen has two blanks, hence substr(2). Where there
		// is no failure line, the reason itself is the entry looked for.
		const auto at =
		    std::find(log.begin(), log.end(),
		              "! " + (c.failure.empty() ? reason : c.failure).substr(2));
		ASSERT_NE(at, log.end()) << Read("FIDO/KORVEL.LOG");
		if (!c.failure.empty()) {
			ASSERT_NE(at + 1, log.end());
			// The entry right after the failure must be the reason, as on the screen.
			EXPECT_EQ(at[1], "! " + reason.substr(2));
		}
		// Each row puts exactly one file into the inbound directory, which is why the counts are
		// the same for all of them.
		EXPECT_EQ(log.back(),
		          "! done with failures: 1 file found, 0 used, 1 kept, exit code 65");
		EXPECT_EQ(Names("FIDO/IN").size(), 1u) << "the inbound file is kept";
	}
	// A host program in FIDO/ARC that does what the script says.
	void Archiver(const std::string &name, const std::string &script)
	{
		// Written under a lower-case name while ARCUTILS.DAT gives it in capitals, so these rows
		// also need the run to find a host file whatever its case. Without the chmod below the
		// script could not be started.
		Write("FIDO/ARC/" + name, "#!/bin/sh\n" + script + "\n");
		::chmod(Host("FIDO/ARC/" + name).c_str(), 0755);
	}
};

// An ASSERT within a prepare leaves only that lambda: Check goes on with a half-prepared
// directory, and its own expectations may then fail as well.
TEST_F(ReasonTest, EachCauseOfAFileNotUsedIsNamed)
{
	const std::string zip = StoredZip({{"NODEDIFF.341", SampleDiff()}});
	const std::string not_used = "  NODEDIFF.Z41 not used! Kept in the inbound directory.";
	const ReasonCase cases[] = {
	    {"out of sequence",
	     [&] {
		     // The edition is still named 334, but its first line is no longer the one the
		     // nodediff was made from. The right day number in the name is not enough, so the
		     // reason names 334 as both needed and here.
		     Write("FIDO/NL/NODELIST.334", ";A another first line\r\n" + SampleList());
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     "",
	     "  NODEDIFF.341 needs the edition of day 334 of 2024; the newest here is "
	     "NODELIST.334"},
	    {"no edition of the target",
	     [&] {
		     testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.334"));
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     "", "  NODEDIFF.341 needs the edition of day 334 of 2024; there is none here"},
	    {"archiver not found",
	     [&] {
		     // The reason quotes the whole command, with the work directory's copy of the archive,
		     // *.* and >NUL added to what the definition says.
		     ASSERT_EQ(WriteDataFiles({"ZIP=NOSUCHZIP -o"}), 0);
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     not_used,
	     "  The archiver could not be started: NOSUCHZIP was not found (the command was "
	     "NOSUCHZIP -o C:\\FIDO\\!99\\NODEDIFF.Z41 *.* >NUL)."},
	    {"a damaged archive: the real unzip, found along PATH, ends with a code",
	     [&] { Write("FIDO/IN/NODEDIFF.Z41", "PK\x03\x04" + std::string(60, 'x')); }, not_used,
	     "  The archiver UNZIP ended with exit code 9."},
	    {"archiver ends with a code",
	     [&] {
		     // The same code as the real unzip gives in the row before, here from a program named
		     // with its full path: the reason shows the archiver as the definition has it.
		     Archiver("failing", "exit 9");
		     ASSERT_EQ(WriteDataFiles({"ZIP=C:\\FIDO\\ARC\\FAILING"}), 0);
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     not_used, "  The archiver C:\\FIDO\\ARC\\FAILING ended with exit code 9."},
	    {"archiver ended by a signal",
	     [&] {
		     // The shell sends the signal to itself, so the run sees a child ended by signal 15
		     // and not one that returned a code.
		     Archiver("killed", "kill -TERM $$");
		     ASSERT_EQ(WriteDataFiles({"ZIP=C:\\FIDO\\ARC\\KILLED"}), 0);
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     not_used, "  The archiver C:\\FIDO\\ARC\\KILLED was ended by signal 15 (SIGTERM)."},
	    {"archiver stopped by the timeout",
	     [&] {
		     // Sleeps far longer than the timeout of "1" at the end of the row. The -1 and false
		     // before it repeat the defaults, only to reach that field.
		     Archiver("hung", "sleep 30");
		     ASSERT_EQ(WriteDataFiles({"ZIP=C:\\FIDO\\ARC\\HUNG"}), 0);
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     not_used,
	     "  The archiver C:\\FIDO\\ARC\\HUNG ran longer than KORVEL_CHILD_TIMEOUT allows and "
	     "was stopped.",
	     -1, false, "1"},
	    {"archiver leaves no file",
	     [&] {
		     // Ends with 0 but unpacks nothing: an archiver's good exit code does not count when
		     // the work directory holds no file from it.
		     Archiver("nothing", "exit 0");
		     ASSERT_EQ(WriteDataFiles({"ZIP=C:\\FIDO\\ARC\\NOTHING"}), 0);
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
	     },
	     not_used, "  The archiver left no file in C:\\FIDO\\!99 (%/FIDO/!99)."},
	    {"no definition for the type",
	     [&] {
		     // Only ZIP is defined. The file is named like the others, so it is its first bytes
		     // that make it an ARC archive.
		     ASSERT_EQ(WriteDataFiles({"ZIP=UNZIP -o"}), 0);
		     // The literal is in two parts because a hex escape takes every hex digit after it:
		     // joined, the c of "crunched" would become part of \x08.
		     Write("FIDO/IN/NODEDIFF.Z41", "\x1A\x08"
		                                   "crunched data");
	     },
	     "  No ARC archiver in ARCUTILS.DAT! NODEDIFF.Z41 kept in the inbound directory.",
	     "  C:\\BRISKEL\\DATA\\ARCUTILS.DAT (%/BRISKEL/DATA/ARCUTILS.DAT) has no definition "
	     "for ARC: add one (korvel-arcdat write ARC=COMMAND)."},
	    {"no archive Korvel knows",
	     [&] {
		     // The same first byte as in the row before with another second one, so one matching
		     // byte must not be enough to take it for ARC. Split for the same reason as there.
		     Write("FIDO/IN/NODEDIFF.Z41", "\x1A\x7F"
		                                   "crunched data");
	     },
	     "  NODEDIFF.Z41 is no archive Korvel knows! Kept in the inbound directory.",
	     "  NODEDIFF.Z41 is named as an archive, but its first bytes are those of no archive "
	     "type Korvel knows (RAR, ZIP, ARJ, LZH, ZOO, ARC, PAK)."},
	    {"the new edition cannot be written", [&] { Write("FIDO/IN/NODEDIFF.Z41", zip); },
	     not_used,
	     "  File size limit reached writing the new NodeList file! C:\\FIDO\\NL\\NODELIST.341 "
	     "(%/FIDO/NL/NODELIST.341)",
	     4096},
	    // One byte changed in a line the nodediff adds.
	    {"a checksum mismatch",
	     [&] {
		     std::string diff = SampleDiff();
		     // The new text has the same 14 characters in length, so the nodediff still applies
		     // and only the checksum gives the change away. The table does not state the checksum
		     // that results, so the reason is a prefix.
		     diff.replace(diff.find("Fiona_Kowalski"), 14, "Fiona_Kowalsky");
		     Write("FIDO/IN/NODEDIFF.Z41", StoredZip({{"NODEDIFF.341", diff}}));
	     },
	     not_used, "  NODELIST.341 would have checksum ", -1, true},
	    // An archive larger than the file size limit: its copy into the work directory
	    // is cut short.
	    {"the copy into the work directory cannot be written",
	     [&] {
		     // The 6,000 bytes of README.TXT take the archive past the limit of 4,096, so the run
		     // fails at the copy, before any archiver starts.
		     Write("FIDO/IN/NODEDIFF.Z41",
		           StoredZip({{"NODEDIFF.341", SampleDiff()},
		                      {"README.TXT", std::string(6000, 'x')}}));
	     },
	     "  Copy of NODEDIFF.Z41 failed! Kept in the inbound directory.",
	     "  The copy of NODEDIFF.Z41 into C:\\FIDO\\!99 (%/FIDO/!99) could not be written: "
	     "file size limit reached.",
	     4096},
	    // The real unzip cannot write a member past the file size limit and says so with
	    // its exit code 50, as it does on a full disk.
	    {"the archiver finds the work directory full",
	     [&] {
		     // 20,000 equal characters deflate to very little, so the archive can be copied under
		     // the limit of 4,096 and the failure comes only when unzip writes BIG.TXT out.
		     Write("PACK/NODEDIFF.341", SampleDiff());
		     Write("PACK/BIG.TXT", std::string(20000, 'x'));
		     ASSERT_EQ(autotest::RunHost(Host("PACK"), {"zip", "-q", "NODEDIFF.ZIP",
		                                                "NODEDIFF.341", "BIG.TXT"}),
		               0);
		     Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.ZIP"));
		     testsupport::RemoveHostTree(Host("PACK"));
	     },
	     not_used,
	     "  The archiver UNZIP ended with exit code 50: the disk of C:\\FIDO\\!99 "
	     "(%/FIDO/!99) is full (or a quota is reached).",
	     4096},
	    {"read-only inbound file",
	     [&] {
		     Write("FIDO/IN/NODEDIFF.Z41", zip);
		     // Must come after the Write, which needs the file writable.
		     testsupport::SetHostReadOnly(Host("FIDO/IN/NODEDIFF.Z41"), true);
	     },
	     "  Copy of NODEDIFF.Z41 failed! Kept in the inbound directory.",
	     "  C:\\FIDO\\IN\\NODEDIFF.Z41 (%/FIDO/IN/NODEDIFF.Z41) is read-only: it cannot be "
	     "opened for the copy."},
	};
	for (const ReasonCase &c : cases) {
		Check(c);
	}
}

// Every processor gets a line with its result: grey when it ended 0, light red otherwise;
// a failing one ends the run with 69.
TEST_F(ReasonTest, ProcessorsResults)
{
	// A plain nodediff, not an archive: no archiver takes part, and the new edition is made before
	// the processors run.
	Write("FIDO/IN/NODEDIFF.341", SampleDiff());
	Write("FIDO/NL/NODELIST.334", SampleList());
	// No script is written for MISSING, which makes it the processor that is not found.
	for (const auto &[name, script] : std::vector<std::pair<std::string, std::string>>{
	         {"good", "exit 0"}, {"three", "exit 3"}, {"killed", "kill -KILL $$"}}) {
		Write("FIDO/NLC/" + name, "#!/bin/sh\n" + script + "\n");
		::chmod(Host("FIDO/NLC/" + name).c_str(), 0755);
	}
	std::vector<std::string> cfg = ApplySection;
	// Failing processors stand before others on purpose: all four must run, whatever the one
	// before ended with.
	for (const char *p : {"C:\\FIDO\\NLC\\GOOD /Q", "C:\\FIDO\\NLC\\THREE /Q",
	                      "C:\\FIDO\\NLC\\KILLED", "C:\\FIDO\\NLC\\MISSING /Q"}) {
		cfg.push_back(std::string("PROCESSOR=") + p);
	}
	Config(cfg);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 69) << r.err;
	const std::vector<std::string> lines = testsupport::DumpLines(r.dump);
	// On the screen the processor stands without its directory, and the whole row must match. One
	// not found counts as ended with exit code 1.
	const std::vector<std::pair<std::string, std::string>> want = {
	    {"GOOD /Q ended with exit code 0", "07"},
	    {"THREE /Q ended with exit code 3", "0C"},
	    {"KILLED was ended by signal 9 (SIGKILL)", "0C"},
	    {"MISSING /Q ended with exit code 1: C:\\FIDO\\NLC\\MISSING was not found", "0C"},
	};
	for (const auto &[line, attribute] : want) {
		EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
		                                                                    << r.err;
		EXPECT_EQ(AttributeOfRow(r.dump, line), attribute) << line;
	}
	// A processor not found is a failed compile, with where it was looked for.
	EXPECT_NE(r.err.find("\n  Looked for as C:\\FIDO\\NLC\\MISSING (" + Host("FIDO/NLC/MISSING") +
	                     "), as a .COM, .EXE or .BAT file and as a host program.\n"),
	          std::string::npos)
	    << r.err;
	// The interpreter names the command it cannot find.
	EXPECT_NE(r.out.find("C:\\FIDO\\NLC\\MISSING: Bad command or file name"), std::string::npos)
	    << r.out;
	const std::vector<std::string> log =
	    logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
	const std::string in = " in C:\\FIDO\\NLC (" + Host("FIDO/NLC") + "): ";
	// The log gives the full command and the directory it ran in, with "+" for success and "!" for
	// failure. The last line counts 3 failed of 4, MISSING among them, while the nodediff itself
	// counts as used and not kept.
	for (const std::string &line : std::vector<std::string>{
	         "+ ran C:\\FIDO\\NLC\\GOOD /Q" + in + "ended with exit code 0",
	         "! ran C:\\FIDO\\NLC\\THREE /Q" + in + "ended with exit code 3",
	         "! ran C:\\FIDO\\NLC\\KILLED" + in + "was ended by signal 9 (SIGKILL)",
	         "! done with failures: 1 file found, 1 used, 0 kept; 4 processors run, 3 failed, "
	         "exit code 69"}) {
		EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
	}
}

} // namespace
