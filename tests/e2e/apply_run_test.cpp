// The applier as a sysop meets it on the command line: the screen lines, the exit code and
// the files on disk, for a good update and for every way one can go wrong.
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using testsupport::RunKorvel;
using testsupport::RunOptions;
using testsupport::RunResult;

const std::string Header =
    ";A Bramblenet Nodelist for Friday, November 29, 2024 -- Day number 334 : 12345";
const std::string OldList = Header + "\r\n,1,One\r\n,2,Two\r\n,3,Three\r\n\x1A";
// Drops the header and node 2, adds a header and node 4: one node added in all.
const std::string GoodDiff = Header + "\r\nD1\r\nA1\r\n;A next\r\nC1\r\nD1\r\nC1\r\nA2\r\n"
                                      ",4,Four\r\n,5,Five\r\n";
const std::string NewList = ";A next\r\n,1,One\r\n,3,Three\r\n,4,Four\r\n,5,Five\r\n";

const std::string AppliedText = "Applying NODEDIFF.341 to NODELIST.334... ";
// The new edition's first line ";A next" states no checksum: it is applied unverified.
const std::string UnverifiedText =
    "Done!\n\n  NODELIST.341 states no checksum in its first line: not verified\n\n";
const std::string CorruptText = AppliedText + "Error!\n\n"
                                              "  Error during nodediff application! Possible "
                                              "corrupt nodediff.\n\n";

class ApplyRunTest : public testsupport::ScratchDirTest
{
protected:
	RunResult Apply(const RunOptions &options = {}) const
	{
		return RunKorvel(root_, {"nodediff.341", "nodelist.334"}, options);
	}
};

// The attribute of the first cell of the screen row that shows the text.
std::string AttributeOfRow(const std::string &dump, const std::string &text)
{
	const std::vector<std::string> rows = testsupport::DumpLines(dump);
	std::vector<std::string> all;
	std::size_t start = 0;
	while (start < dump.size()) {
		const std::size_t end = dump.find('\n', start);
		all.push_back(dump.substr(start, end - start));
		if (end == std::string::npos) {
			break;
		}
		start = end + 1;
	}
	for (std::size_t i = 0; i < rows.size() && 25 + i < all.size(); ++i) {
		if (rows[i] == text) {
			return all[25 + i].substr(0, 2);
		}
	}
	return "row not found";
}

TEST_F(ApplyRunTest, AGoodUpdateWritesTheNewEditionAndCountsTheNodes)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", GoodDiff);
	Write("NODELIST.341", "an older file of that name, replaced without a question");
	const RunResult r = Apply();
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, AppliedText + UnverifiedText + "Nodes added: 1\n\n");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(Read("NODELIST.341"), NewList);
	EXPECT_EQ(Read("NODELIST.334"), OldList);
	EXPECT_EQ(AttributeOfRow(r.dump, "Nodes added: 1"), "07");
}

TEST_F(ApplyRunTest, ForceAppliesTheNewestNodediffToTheNewestNodelist)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", GoodDiff);
	Write("NODELIST.327", "older");
	Write("NODEDIFF.334", "older");
	testsupport::SetHostTime(Host("NODELIST.327"), 2024, 11, 22);
	testsupport::SetHostTime(Host("NODEDIFF.334"), 2024, 11, 29);
	testsupport::SetHostTime(Host("NODELIST.334"), 2024, 11, 30);
	testsupport::SetHostTime(Host("NODEDIFF.341"), 2024, 12, 6);
	const RunResult r = RunKorvel(root_, {"-FORCE"});
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, AppliedText + UnverifiedText + "Nodes added: 1\n\n");
	EXPECT_EQ(Read("NODELIST.341"), NewList);
}

TEST_F(ApplyRunTest, OutOfSequenceCreatesNothingAndEndsWithCode75)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", ";a" + GoodDiff.substr(2)); // differs in letter case only
	const RunResult r = Apply();
	EXPECT_EQ(r.exit_code, 75);
	EXPECT_EQ(r.err, "  NodeDiff file is out of sequence with NodeList file!\n\n");
	EXPECT_EQ(AttributeOfRow(r.dump, "  NodeDiff file is out of sequence with NodeList file!"),
	          "0C");
	EXPECT_FALSE(Exists("NODELIST.341"));
}

// A nodediff for a later edition names the edition it needs, in korvel and korvel-check
// alike, and both end with 75.
TEST_F(ApplyRunTest, AGapNamesTheEditionNeededInBothPrograms)
{
	Write("NODELIST.334", OldList);
	const std::string later =
	    ";A Bramblenet Nodelist for Friday, December 6, 2024 -- Day number 341 : 12345";
	Write("NODEDIFF.348", later + GoodDiff.substr(Header.size()));
	const std::string needed = "  NODEDIFF.348 needs the edition of day 341 of 2024; "
	                           "NODELIST.334 is that of day 334 of 2024.\n";
	for (const char *program : {KORVEL_BINARY, KORVEL_CHECK}) {
		SCOPED_TRACE(program);
		RunOptions options;
		options.program = program;
		const RunResult r = RunKorvel(root_, {"NODEDIFF.348", "NODELIST.334"}, options);
		EXPECT_EQ(r.exit_code, 75);
		EXPECT_NE(r.err.find("  NodeDiff file is out of sequence with NodeList file!\n" + needed),
		          std::string::npos)
		    << r.err;
		EXPECT_FALSE(Exists("NODELIST.348"));
	}
}

TEST_F(ApplyRunTest, ACorruptNodediffLeavesNoNewEditionAndEndsWithCode65)
{
	Write("NODELIST.334", OldList);
	// Copies more lines than the old edition has; then an A block cut short.
	for (const std::string &diff :
	     {Header + "\r\nC3\r\nC9\r\n", Header + "\r\nC4\r\nA3\r\n,6\r\n"}) {
		Write("NODEDIFF.341", diff);
		const RunResult r = Apply();
		EXPECT_EQ(r.exit_code, 65);
		EXPECT_EQ(r.err, CorruptText);
		EXPECT_EQ(AttributeOfRow(r.dump,
		                         "  Error during nodediff application! Possible corrupt "
		                         "nodediff."),
		          "0C");
		EXPECT_FALSE(Exists("NODELIST.341"));
	}
}

// The new edition is written in blocks of 65536 bytes. A file-size cap that stops the
// output anywhere, on either side of a block boundary or at its very last byte, fails the
// application: exit code 73, the cause on the red line, and nothing of the new edition is
// left (an older file of its name stays as it was). At the edition's size it is written.
TEST_F(ApplyRunTest, AFullDiskAtAnyOffsetLeavesNoNewEdition)
{
	// A first line that states no checksum: the copy is applied unverified.
	const std::string header = ";A Bramblenet Nodelist -- Day number 334";
	std::string big_list = header + "\r\n";
	for (int i = 0; big_list.size() < 3 * 65536 + 5000; ++i) {
		big_list +=
		    ",1" + std::to_string(i) + ",A_node_line_of_some_length,Somewhere,Sysop\r\n";
	}
	const long size = static_cast<long>(big_list.size());
	const std::size_t lines =
	    static_cast<std::size_t>(std::count(big_list.begin(), big_list.end(), '\n'));
	Write("NODELIST.334", big_list);
	Write("NODEDIFF.341", header + "\r\nC" + std::to_string(lines) + "\r\n");
	std::vector<long> caps = {0, 1, size - 1};
	for (const long boundary : {65536L, 2 * 65536L, 3 * 65536L}) {
		caps.insert(caps.end(), {boundary - 1, boundary, boundary + 1});
	}
	for (const long cap : caps) {
		SCOPED_TRACE(cap);
		Write("NODELIST.341", "an older edition");
		RunOptions options;
		options.file_size_limit_bytes = cap;
		const RunResult r = Apply(options);
		EXPECT_EQ(r.exit_code, 73);
		EXPECT_EQ(r.err, AppliedText +
		                     "Error!\n\n  File size limit reached writing the new NodeList "
		                     "file!\n\n");
		EXPECT_EQ(Read("NODELIST.341"), "an older edition");
		EXPECT_EQ(Read("NODELIST.334"), big_list);
		EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334 NODELIST.341");
	}
	RunOptions exact;
	exact.file_size_limit_bytes = size;
	EXPECT_EQ(Apply(exact).exit_code, 0);
	EXPECT_EQ(Read("NODELIST.341"), big_list);
}

TEST_F(ApplyRunTest, ReadOnlyInputsAreApplied)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", GoodDiff);
	testsupport::SetHostReadOnly(Host("NODELIST.334"), true);
	testsupport::SetHostReadOnly(Host("NODEDIFF.341"), true);
	const RunResult r = Apply();
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(Read("NODELIST.341"), NewList);
}

TEST_F(ApplyRunTest, AReadOnlyNewEditionStopsWithTheRunTimeErrorReport)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", GoodDiff);
	Write("NODELIST.341", "protected");
	testsupport::SetHostReadOnly(Host("NODELIST.341"), true);
	const RunResult r = Apply();
	EXPECT_EQ(r.exit_code, 5);
	EXPECT_EQ(r.out.rfind("Runtime error 005 at ", 0), 0u) << r.out;
	EXPECT_EQ(r.err, AppliedText); // "Done!" never comes
	EXPECT_EQ(Read("NODELIST.341"), "protected");
}

// An input whose reads fail: a link to a file that gives an I/O error on every read (a
// read fault, 150 + 11), and, when not running as root, a file without read permission
// (access denied, 5). The first line cannot be read, so the run stops with the run-time
// error report and nothing is written.
TEST_F(ApplyRunTest, AnUnreadableInputStopsWithTheRunTimeErrorReport)
{
	struct Case {
		std::string input;
		bool permission; // true: no read permission; false: a link to the failing file
		int error;
	};
	std::vector<Case> cases = {{"NODELIST.334", false, 161}, {"NODEDIFF.341", false, 161}};
	if (::geteuid() != 0) {
		cases.push_back({"NODELIST.334", true, 5});
		cases.push_back({"NODEDIFF.341", true, 5});
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.input);
		Write("NODELIST.334", OldList);
		Write("NODEDIFF.341", GoodDiff);
		if (c.permission) {
			::chmod(Host(c.input).c_str(), 0);
		} else {
			::unlink(Host(c.input).c_str());
			ASSERT_EQ(::symlink("/proc/self/mem", Host(c.input).c_str()), 0);
		}
		const RunResult r = Apply();
		char report[32];
		std::snprintf(report, sizeof report, "Runtime error %03d at ", c.error);
		EXPECT_EQ(r.exit_code, c.error);
		EXPECT_EQ(r.out.rfind(report, 0), 0u) << r.out;
		EXPECT_EQ(r.err, "");
		EXPECT_FALSE(Exists("NODELIST.341"));
		::unlink(Host(c.input).c_str());
	}
}

// An input that cannot be opened at all (a wildcard name, a link to nothing) stops the
// program with the report of that error, file not found, and nothing is written.
TEST_F(ApplyRunTest, AnInputThatCannotBeOpenedIsReportedWithItsOwnError)
{
	struct Case {
		std::vector<std::string> args;
		std::string dangling; // an input made a link to nothing
	};
	const std::vector<Case> cases = {
	    {{"NODEDIFF.341", "NODELIST.*"}, ""},
	    {{"NODEDIFF.*", "NODELIST.334"}, ""},
	    {{"NODEDIFF.341", "NODELIST.334"}, "NODELIST.334"},
	    {{"NODEDIFF.341", "NODELIST.334"}, "NODEDIFF.341"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.dangling);
		Write("NODELIST.334", OldList);
		Write("NODEDIFF.341", GoodDiff);
		if (!c.dangling.empty()) {
			::unlink(Host(c.dangling).c_str());
			ASSERT_EQ(::symlink("/nonexistent/file", Host(c.dangling).c_str()), 0);
		}
		const RunResult r = RunKorvel(root_, c.args);
		EXPECT_EQ(r.exit_code, 2);
		EXPECT_EQ(r.out.rfind("Runtime error 002 at ", 0), 0u) << r.out;
		EXPECT_EQ(r.err, "");
		EXPECT_FALSE(Exists("NODELIST.341"));
		::unlink(Host("NODELIST.334").c_str());
		::unlink(Host("NODEDIFF.341").c_str());
	}
}

TEST_F(ApplyRunTest, ANewEditionThatWouldOverwriteAnInputIsRefused)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.334", GoodDiff); // numbered like the nodelist
	const std::string refused =
	    "Error!\n\n  New NodeList file would overwrite an input file!\n\n";
	const std::vector<std::vector<std::string>> runs = {{"NODEDIFF.334", "NODELIST.334"},
	                                                    {"NODELIST.334", "nodelist.334"}};
	for (const auto &args : runs) {
		const RunResult r = RunKorvel(root_, args);
		EXPECT_EQ(r.exit_code, 65);
		EXPECT_EQ(r.err, "Applying " + args[0] + " to NODELIST.334... " + refused);
		EXPECT_EQ(
		    AttributeOfRow(r.dump, "  New NodeList file would overwrite an input file!"),
		    "0C");
		EXPECT_EQ(Read("NODELIST.334"), OldList);
		EXPECT_EQ(Read("NODEDIFF.334"), GoodDiff);
	}
}

TEST_F(ApplyRunTest, NoMemoryForTheReadBuffersIsReported)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", GoodDiff);
	RunOptions options;
	options.env["KORVEL_HEAP_REFUSE"] = "all";
	const RunResult r = Apply(options);
	EXPECT_EQ(r.exit_code, 65);
	EXPECT_EQ(r.err, AppliedText + "Error!\n\n  Not enough memory to apply the nodediff!\n\n");
	EXPECT_FALSE(Exists("NODELIST.341"));
}

// The bundled sample is what the generator writes, and its nodediff gives the generator's
// next edition.
TEST_F(ApplyRunTest, TheSampleIsTheGeneratorsAndAppliesToItsNextEdition)
{
	RunOptions gen;
	gen.program = KORVEL_NLGEN;
	const RunResult g =
	    RunKorvel(root_,
	              {"--seed", "6", "--nodes", "48", "--year", "2024", "--day", "334", "--list",
	               "NODELIST.334", "--diff", "NODEDIFF.341", "--next", "NEXT.341"},
	              gen);
	ASSERT_EQ(g.exit_code, 0) << g.err;
	const std::string sample = std::string(KORVEL_SOURCE_DIR) + "/sample/";
	EXPECT_EQ(Read("NODELIST.334"), testsupport::ReadHostFile(sample + "NODELIST.334"));
	EXPECT_EQ(Read("NODEDIFF.341"), testsupport::ReadHostFile(sample + "NODEDIFF.341"));
	const RunResult r = Apply();
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, AppliedText + "Done!\n\nNodes added: 2\n\n");
	const std::string next = Read("NEXT.341");
	ASSERT_FALSE(next.empty());
	EXPECT_EQ(next.back(), '\x1A');
	EXPECT_EQ(Read("NODELIST.341"), next.substr(0, next.size() - 1));
}

} // namespace
