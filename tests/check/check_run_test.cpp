// The built korvel-check on one edition and on a dry run: its console lines, exit codes,
// and nothing written.
#include "tests/check/fixtures.h"
#include "tests/support/real_data.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace
{

using checkfixtures::Edition;
using checkfixtures::RunCheck;
using checkfixtures::RunCheckOneStream;

// Every file below the root with its contents.
std::map<std::string, std::string> Snapshot(const std::string &root)
{
	// The map is keyed by path, so comparing two snapshots shows a file added, removed or changed
	// in content. Times and attributes are not part of it.
	std::map<std::string, std::string> files;
	for (const auto &f : std::filesystem::recursive_directory_iterator(root)) {
		files[f.path().string()] = testsupport::ReadHostFile(f.path().string());
	}
	return files;
}

// Seven entries count as nodes in the reports below: the zone, both hosts and the four plain
// nodes. With the first line that Edition puts in front, the edition has nine lines, which the
// line numbers and the nodediff's counts rely on.
const std::string OldBody = ";S comment\r\n"
                            "Zone,2,Europe,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            "Host,24,Net_24,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            ",1,Node_One,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            ",2,Node_Two,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            ",3,Node_Three,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            "Host,25,Net_25,Hamburg,Sysop,-Unpublished-,300,CM\r\n"
                            ",1,Node_A,Hamburg,Sysop,-Unpublished-,300,CM\r\n";

// Must stay exactly what HandMadeDiff makes of OldBody, since the nodediff carries the first line,
// checksum included, of the edition built from this text. Eight nodes: seven, less Node_Two, plus
// Node_Four and Node_B.
const std::string NewBody = ";S comment\r\n"
                            "Zone,2,Europe,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            "Host,24,Net_24,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            ",1,Node_One,Berlin,Sysop,-Unpublished-,9600,CM\r\n"
                            ",3,Node_Three,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            ",4,Node_Four,Berlin,Sysop,-Unpublished-,300,CM\r\n"
                            "Host,25,Net_25,Hamburg,Sysop,-Unpublished-,300,CM\r\n"
                            ",1,Node_A,Hamburg,Sysop,-Unpublished-,300,CM\r\n"
                            ",2,Node_B,Hamburg,Sysop,-Unpublished-,300,CM\r\n";

// Node 2:24/1 changed, 2:24/2 removed, 2:24/4 and 2:25/2 added.
std::string HandMadeDiff(const std::string &old_header, const std::string &new_header)
{
	// The commands must use up all nine old lines in order: D1 the old first line, C3 the comment,
	// zone and host 24, D2 nodes 1 and 2, C1 node 3, C2 host 25 and its node 1. That is 1+3+2+1+2
	// = 9. The first line names the edition the nodediff follows. Node 1 is deleted and added
	// again, so only a comparison by address can call it changed.
	return old_header + "\r\nD1\r\nA1\r\n" + new_header +
	       "\r\nC3\r\nD2\r\nA1\r\n,1,Node_One,Berlin,Sysop,-Unpublished-,9600,CM\r\n"
	       "C1\r\nA1\r\n,4,Node_Four,Berlin,Sysop,-Unpublished-,300,CM\r\n"
	       "C2\r\nA1\r\n,2,Node_B,Hamburg,Sysop,-Unpublished-,300,CM\r\n";
}

class CheckRunTest : public testsupport::ScratchDirTest
{
protected:
	// Puts only the two inputs in the scratch directory. The new edition is built just for its
	// first line, so NODELIST.348 exists only if the program writes it.
	void WriteUpdate()
	{
		const std::string old_edition = Edition(OldBody, 341);
		const std::string new_edition = Edition(NewBody, 348);
		Write("NODELIST.341", old_edition);
		Write("NODEDIFF.348", HandMadeDiff(checkfixtures::Lines(old_edition)[0],
		                                   checkfixtures::Lines(new_edition)[0]));
	}
};

TEST_F(CheckRunTest, AnEditionThatHoldsGivesOneSummaryLine)
{
	Write("NODELIST.341", Edition(OldBody, 341));
	// Asked for in lower case while the file is in upper case: the name is matched regardless of
	// case and reported in capitals.
	const auto r = RunCheck(root_, {"nodelist.341"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	const std::string edition = Edition(OldBody, 341);
	// The checksum is the five characters after the first " : ", which stands in the first line.
	// It is taken from the edition rather than written out here, so the body can change without
	// touching the expected text.
	const std::string crc = edition.substr(edition.find(" : ") + 3, 5);
	// The report is the program's output: korvel-check NODELIST.341 | grep sees it.
	EXPECT_EQ(r.out, "NODELIST.341 verified: day 341, 7 nodes, 1 zone, 2 nets, checksum " +
	                     crc + ".\n");
	EXPECT_EQ(r.err, "");
	const auto quiet = RunCheck(root_, {"--quiet", "NODELIST.341"});
	EXPECT_EQ(quiet.exit_code, 0);
	EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST_F(CheckRunTest, FaultsByLineNumberAndDistinctExitCodes)
{
	std::string body = OldBody;
	for (int i = 0; i < 25; ++i) {
		body += "Bogus,1,a,b,c,d,e\r\n";
	}
	Write("NODELIST.341", Edition(body, 341));
	Write("NODELIST.342", Edition(OldBody, 341));

	// --quiet drops the summary of an edition that holds, as the test above shows, but faults are
	// still printed.
	const auto malformed = RunCheck(root_, {"--quiet", "NODELIST.341"});
	EXPECT_EQ(malformed.exit_code, 65);
	EXPECT_NE(malformed.err.find("  Line 10: unknown keyword \"Bogus\"\n"), std::string::npos)
	    << malformed.err;
	EXPECT_NE(malformed.err.find("  ... and 5 more faults\n"
	                             "NODELIST.341 is malformed: 25 faults.\n"),
	          std::string::npos)
	    << malformed.err;

	// A file whose number is not its first line's day: a warning, not a fault.
	const auto other_day = RunCheck(root_, {"NODELIST.342"});
	EXPECT_EQ(other_day.exit_code, 0);
	EXPECT_EQ(other_day.err, "  Warning: day number 341, but the file is numbered 342; "
	                         "editions are matched by their first lines.\n");
	// rfind with position 0 can match only at the very start, so this tests for a prefix without
	// depending on the counts and checksum that follow.
	EXPECT_EQ(other_day.out.rfind("NODELIST.342 verified: day 341, ", 0), 0u) << other_day.out;

	const auto missing = RunCheck(root_, {"NODELIST.999"});
	EXPECT_EQ(missing.exit_code, 66);
	EXPECT_EQ(missing.err, "  NodeList file: NODELIST.999 not found!\n");

	// A wrong command line: the usage on standard error and 64; asked for, on standard
	// output and 0.
	for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
	         {}, {"--bogus", "NODELIST.341"}, {"A", "B", "C"}}) {
		// In turn: no arguments, an unknown option beside a good file name, and one name too many.
		const auto wrong = RunCheck(root_, args);
		EXPECT_EQ(wrong.exit_code, 64);
		EXPECT_EQ(wrong.out, "");
		EXPECT_NE(wrong.err.find("Syntax:"), std::string::npos);
	}
	for (const char *asked : {"--help", "-h", "-?", "--HELP"}) {
		// NODELIST.341 is still the malformed edition here, so exit code 0 and an empty standard
		// error show that a request for help wins and the file is not checked.
		const auto help = RunCheck(root_, {asked, "NODELIST.341"});
		EXPECT_EQ(help.exit_code, 0) << asked;
		EXPECT_EQ(help.err, "") << asked;
		EXPECT_EQ(help.out.rfind("  Syntax:   korvel-check <nodelist.xxx>\n", 0), 0u) << help.out;
	}
}

TEST_F(CheckRunTest, AWrongChecksumAloneIsKorvelsExitCodeForARefusedEdition)
{
	std::string wrong = Edition(OldBody, 341);
	// "Node_Two" becomes "Mode_Two": the line keeps its length and fields, so the checksum is the
	// only thing that can fail.
	wrong[wrong.find("Node_Two")] = 'M';
	Write("NODELIST.341", wrong);
	const auto r = RunCheck(root_, {"NODELIST.341"});
	EXPECT_EQ(r.exit_code, 65); // as korvel refuses such an edition
	EXPECT_NE(r.err.find("NODELIST.341 has a wrong checksum: "), std::string::npos) << r.err;

	// A checksum field with a letter among its digits is a wrong checksum, as korvel
	// judges it, never "no checksum".
	std::string letter = Edition(OldBody, 341);
	// The first CRLF ends the first line, so the character before it is the checksum's last digit.
	// The field runs from after the last space to that CRLF; 12345 would become 1234l, and the
	// message has to quote it in that form.
	const std::size_t end = letter.find("\r\n");
	letter[end - 1] = 'l';
	const std::string field =
	    letter.substr(letter.rfind(' ', end) + 1, end - letter.rfind(' ', end) - 1);
	Write("NODELIST.341", letter);
	const auto l = RunCheck(root_, {"NODELIST.341"});
	EXPECT_EQ(l.exit_code, 65) << l.err;
	EXPECT_NE(
	    l.err.find("NODELIST.341 has a wrong checksum: " + field + " in the first line, "),
	    std::string::npos)
	    << l.err;
}

TEST_F(CheckRunTest, ADryRunShowsTheChangesByAddressAndWritesNothing)
{
	WriteUpdate();
	// Taken before the run and compared before the old edition is damaged further down; a later
	// comparison would see the test's own write.
	const auto before = Snapshot(root_);
	// Both output streams arrive in r.err here, so the expected text can also check the order of
	// lines that would otherwise go to different streams.
	const auto r = RunCheckOneStream(root_, {"NODEDIFF.348", "NODELIST.341"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.err.find("Applying NODEDIFF.348 to NODELIST.341 (dry run)... Done!\n"
	                     "NODELIST.341: day 341, checksum " +
	                     Read("NODELIST.341").substr(Read("NODELIST.341").find(" : ") + 3, 5) +
	                     " holds.\n"
	                     "  ~ 2:24/1       ..300,CM"),
	          std::string::npos)
	    << r.err;
	// The changed node is matched in two pieces, the tail of its old line and the tail of its new
	// one, leaving the spacing between them open.
	EXPECT_NE(r.err.find("| ..9600,CM\n"
	                     "  - 2:24/2       ,2,Node_Two,Berlin,Sysop,-Unpublished-,300,CM\n"
	                     "  + 2:24/4       ,4,Node_Four,Berlin,Sysop,-Unpublished-,300,CM\n"
	                     "  + 2:25/2       ,2,Node_B,Hamburg,Sysop,-Unpublished-,300,CM\n"
	                     "Nodes added: 2, removed: 1, changed: 1\n"
	                     "NODELIST.348 would verify: day 348, checksum "),
	          std::string::npos)
	    << r.err;
	EXPECT_EQ(Snapshot(root_), before);

	// An old edition whose own checksum fails is checked whole; the dry run goes on, and
	// its result still verifies when the damage is in a line the nodediff drops.
	std::string old_edition = Read("NODELIST.341");
	// Node_Two is one of the two lines D2 deletes, so the damage never reaches the new edition.
	// The exit code follows the result, not the old edition. Damage in a copied line, such as
	// Node_Three's, would be carried into the result.
	old_edition[old_edition.find("Node_Two")] = 'M';
	Write("NODELIST.341", old_edition);
	const auto damaged = RunCheckOneStream(root_, {"NODEDIFF.348", "NODELIST.341"});
	EXPECT_EQ(damaged.exit_code, 0) << damaged.err;
	EXPECT_NE(damaged.err.find("Done!\nNODELIST.341 has a wrong checksum: "), std::string::npos)
	    << damaged.err;
	EXPECT_NE(damaged.err.find("NODELIST.348 would verify"), std::string::npos) << damaged.err;
}

TEST_F(CheckRunTest, ADryRunThatFails)
{
	WriteUpdate();
	const std::string diff = Read("NODEDIFF.348");
	// Out of sequence.
	Write("NODEDIFF.355", ";A another edition\r\nC9\r\n");
	// The nodediff's first line differs from that of NODELIST.341, which is what puts it out of
	// sequence.
	EXPECT_EQ(RunCheck(root_, {"NODEDIFF.355", "NODELIST.341"}).exit_code, 75);
	// Numbered like the nodelist: korvel would refuse it, and so does the dry run.
	Write("NODEDIFF.341", diff);
	// The new edition takes its number from the nodediff, so NODEDIFF.341 would produce
	// NODELIST.341, the very file being read.
	const auto same = RunCheck(root_, {"NODEDIFF.341", "NODELIST.341"});
	EXPECT_EQ(same.exit_code, 65);
	EXPECT_EQ(same.err, "  New NodeList file would overwrite an input file!\n");
	// Stops short: its last command lost.
	Write("NODEDIFF.349", diff.substr(0, diff.rfind("C2\r\n")));
	// Cut before C2, the commands account for 1+3+2+1 = 7 of the nine old lines and leave host 25
	// and its node neither copied nor deleted. The old edition is still checked and reported after
	// the failure.
	const auto cut = RunCheckOneStream(root_, {"NODEDIFF.349", "NODELIST.341"});
	EXPECT_EQ(cut.exit_code, 65) << cut.err;
	EXPECT_NE(cut.err.find("... Error!\n  NODEDIFF.349 does not apply to NODELIST.341: "
	                       "possible corrupt nodediff.\nNODELIST.341 verified: "),
	          std::string::npos)
	    << cut.err;
	EXPECT_FALSE(Exists("NODELIST.349"));
	// Applies, but its result does not match the checksum it claims.
	std::string bad = diff;
	// The damage is in a line the nodediff adds, so every command still fits the old edition; only
	// the checksum in the new first line can show it.
	bad[bad.find("Node_Four")] = 'M';
	Write("NODEDIFF.348", bad);
	const auto wrong = RunCheckOneStream(root_, {"NODEDIFF.348", "NODELIST.341"});
	EXPECT_EQ(wrong.exit_code, 65) << wrong.err;
	EXPECT_NE(wrong.err.find("NODELIST.348 would have a wrong checksum: "), std::string::npos)
	    << wrong.err;
	EXPECT_FALSE(Exists("NODELIST.348"));
}

// The lines of a report after its first, which names the run and its time.
std::string AfterHeading(const std::string &report)
{
	// Needs a report with at least one CRLF; the two characters skipped are that line end.
	return report.substr(report.find("\r\n") + 2);
}

TEST_F(CheckRunTest, TheReportOfADryRunOnStandardOutput)
{
	WriteUpdate();
	const auto before = Snapshot(root_);
	const auto r = RunCheck(root_, {"--report", "NODEDIFF.348", "NODELIST.341"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "");
	// The heading holds the time of the run, so only its fixed beginning and end are compared, and
	// the rest of the report exactly.
	EXPECT_EQ(r.out.substr(0, 19), "Nodelist report of ");
	EXPECT_NE(r.out.find(" (dry run): NODELIST.348 would be installed.\r\n"), std::string::npos)
	    << r.out;
	// Unlike the console listing, the report names the field that changed and shows underscores as
	// spaces. Its lines end in CRLF, and entries go by address, not grouped by kind of change.
	EXPECT_EQ(AfterHeading(r.out), "\r\n"
	                               "NODELIST.348, from NODEDIFF.348 applied to NODELIST.341\r\n"
	                               "  Test Nodelist for Friday, 2029, day 348\r\n"
	                               "  2 nodes added, 1 removed, 1 changed; 8 nodes listed.\r\n"
	                               "\r\n"
	                               "changed 2:24/1 Node One, Berlin, Sysop\r\n"
	                               "          speed: 300 -> 9600\r\n"
	                               "removed 2:24/2 Node Two, Berlin, Sysop\r\n"
	                               "added   2:24/4 Node Four, Berlin, Sysop\r\n"
	                               "added   2:25/2 Node B, Hamburg, Sysop\r\n");
	EXPECT_EQ(Snapshot(root_), before);

	// One that would not be used: why, and that nothing would be installed.
	Write("NODEDIFF.355", ";A another edition\r\nC9\r\n");
	const auto refused = RunCheck(root_, {"--report", "NODEDIFF.355", "NODELIST.341"});
	EXPECT_EQ(refused.exit_code, 75);
	EXPECT_NE(refused.out.find(" (dry run): nothing would be installed.\r\n"),
	          std::string::npos)
	    << refused.out;
	EXPECT_EQ(AfterHeading(refused.out), "\r\n"
	                                     "Not used:\r\n"
	                                     "  NODEDIFF.355 would not be used.\r\n"
	                                     "    NodeDiff file is out of sequence with NodeList "
	                                     "file!\r\n");
	// The reason goes to standard error as well as into the report, so it is seen even when
	// standard output is redirected to a file.
	EXPECT_EQ(refused.err, "  NodeDiff file is out of sequence with NodeList file!\n");
	// A report covers a single dry run; together with --catch-up it is a wrong command line.
	EXPECT_EQ(RunCheck(root_, {"--report", "--catch-up", "."}).exit_code, 64);
}

TEST(CheckRealUpdates, EveryRealDryRunAppliesAndVerifies)
{
	const auto updates = testsupport::RealUpdates();
	if (updates.empty()) {
		// Skipping also leaves the test at once, so a checkout without the data neither fails nor
		// counts as a pass.
		GTEST_SKIP() << "no real nodelist data beside the checkout";
	}
	for (const auto &u : updates) {
		SCOPED_TRACE(u.folder);
		// Each update is run on copies in a directory of its own, so the real data stays untouched
		// and no other edition is in reach.
		const std::string root = testsupport::MakeTempDir("check-real");
		std::filesystem::copy_file(u.folder + "/" + u.list, root + "/" + u.list);
		std::filesystem::copy_file(u.folder + "/" + u.diff, root + "/" + u.diff);
		const auto r = RunCheck(root, {u.diff, u.list});
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_NE(r.out.find(" would verify: day "), std::string::npos) << r.out;
		EXPECT_EQ(r.err, "");
		// "NODEDIFF." is nine characters, so substr(9) leaves the number: NODEDIFF.348 gives 348,
		// and NODELIST.348 must not exist.
		EXPECT_FALSE(testsupport::HostExists(root + "/NODELIST." + u.diff.substr(9)));
		// The checks above are EXPECT, which do not leave the test, so a failed one still gets
		// here and the directory is removed.
		testsupport::RemoveHostTree(root);
	}
}

} // namespace
