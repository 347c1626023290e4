// The new edition as a sysop relies on it: complete under its final name or not there at
// all, whatever ends the run; named from the file names only; and every exit code of the
// table, row by row.
#include "tests/support/temp_drive.h"

#include <csignal>
#include <functional>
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

const std::string Header = ";A Bramblenet Nodelist for Friday, November 29, 2024 -- Day 334";
const std::string OldList = Header + "\r\n,1,One\r\n,2,Two\r\n\x1A";
const std::string GoodDiff = Header + "\r\nD1\r\nA1\r\n;A next\r\nC1\r\nD1\r\nA1\r\n,3,Three\r\n";
const std::string NewList = ";A next\r\n,1,One\r\n,3,Three\r\n";

class EditionTest : public testsupport::ScratchDirTest
{
protected:
	// A generated edition of about mb MiB, its nodediff and the next edition (NEXT.341,
	// with the generator's final Ctrl-Z).
	void Generate(int mb)
	{
		RunOptions gen;
		gen.program = KORVEL_NLGEN;
		const RunResult g = RunKorvel(
		    root_,
		    {"--seed", "3", "--bytes", std::to_string(mb) + "M", "--next", "NEXT.341"},
		    gen);
		ASSERT_EQ(g.exit_code, 0) << g.err;
	}
	std::string Next() const
	{
		const std::string next = Read("NEXT.341");
		return next.substr(0, next.size() - 1);
	}
};

// A run ended during a large application leaves nothing under the final name; SIGTERM and
// SIGHUP remove the unfinished file too, SIGKILL can leave only the temporary file, which
// the next -FORCE passes over. Ctrl-Break (SIGINT) stops the writing before the rename, its
// temporary file removed, with 255; one that comes after the rename is too late to undo it,
// and the run ends with the whole edition and 0.
TEST_F(EditionTest, AKilledRunLeavesNoCutOffEditionAndForceStillWorks)
{
	Generate(40);
	struct Case {
		int signal;
		int exit_code;
	};
	// SIGKILL last: the temporary file it may leave would stand in a later row's names.
	for (const Case c :
	     {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 255}, Case{SIGKILL, 137}}) {
		SCOPED_TRACE(c.signal);
		RunOptions options;
		options.interrupt_on_err = "... ";
		options.interrupt_signal = c.signal;
		const RunResult r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"}, options);
		if (c.signal == SIGINT && r.exit_code == 0) {
			// The break came after the rename.
			EXPECT_TRUE(Read("NODELIST.341") == Next());
			testsupport::RemoveHostTree(Host("NODELIST.341"));
		} else {
			EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
		}
		EXPECT_FALSE(Exists("NODELIST.341"));
		const std::string names = Names();
		if (c.signal == SIGKILL) {
			EXPECT_TRUE(names == "NEXT.341 NODEDIFF.341 NODELIST.334" ||
			            names == "NEXT.341 NODEDIFF.341 NODELIST.$00 NODELIST.334")
			    << names;
		} else {
			EXPECT_EQ(names, "NEXT.341 NODEDIFF.341 NODELIST.334");
		}
	}
	const RunResult forced = RunKorvel(root_, {"-FORCE"});
	EXPECT_EQ(forced.exit_code, 0) << forced.err;
	EXPECT_TRUE(Read("NODELIST.341") == Next());
}

// Started under nohup, a hang-up is ignored and the edition is written whole.
TEST_F(EditionTest, AHangUpIgnoredByTheStarterStaysIgnored)
{
	Generate(40);
	RunOptions shell;
	shell.program = "/bin/sh";
	shell.interrupt_on_err = "... ";
	shell.interrupt_signal = SIGHUP;
	const RunResult r = RunKorvel(
	    root_, {"-c", "trap '' HUP; exec \"$0\" NODEDIFF.341 NODELIST.334", KORVEL_BINARY},
	    shell);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(Read("NODELIST.341") == Next());
}

// Two runs writing the same edition at once each write a whole file under a name of its
// own; the last to finish stands, complete.
TEST_F(EditionTest, TwoRunsAtOnceEachWriteACompleteEdition)
{
	Generate(20);
	RunOptions shell;
	shell.program = "/bin/sh";
	const std::string script = "\"$0\" NODEDIFF.341 NODELIST.334 & a=$!; "
	                           "\"$0\" NODEDIFF.341 NODELIST.334 & b=$!; "
	                           "wait $a; ra=$?; wait $b; rb=$?; exit $((ra * 16 + rb))";
	const RunResult r = RunKorvel(root_, {"-c", script, KORVEL_BINARY}, shell);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(Read("NODELIST.341") == Next());
	EXPECT_EQ(Names(), "NEXT.341 NODEDIFF.341 NODELIST.334 NODELIST.341");
}

TEST_F(EditionTest, AFailedRerunLeavesTheEarlierGoodEdition)
{
	Write("NODELIST.334", OldList);
	Write("NODEDIFF.341", GoodDiff);
	ASSERT_EQ(RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"}).exit_code, 0);
	ASSERT_EQ(Read("NODELIST.341"), NewList);
	// The nodediff arrives again, cut off before its last command.
	Write("NODEDIFF.341", GoodDiff.substr(0, GoodDiff.find("D1\r\nA1\r\n,3")));
	const RunResult r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"});
	EXPECT_EQ(r.exit_code, 65);
	EXPECT_EQ(Read("NODELIST.341"), NewList);
	EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334 NODELIST.341");
}

// Each way a nodediff can stop short gives exit code 65 and no new edition.
TEST_F(EditionTest, ANodediffThatStopsShortFails)
{
	Write("NODELIST.334", OldList);
	const std::vector<std::pair<std::string, std::string>> diffs = {
	    {"the last command lost", Header + "\r\nD1\r\nA1\r\n;A next\r\nC1\r\n"},
	    {"cut in the middle of a line", Header + "\r\nD1\r\nA1\r\n;A next\r\nC1\r\nD"},
	    {"a Ctrl-Z in the middle", Header + "\r\nD1\r\nA1\r\n;A next\r\n\x1A"
	                                        "C1\r\nD1\r\n"},
	    {"a count with a blank", Header + "\r\nD1\r\nA1\r\n;A next\r\nC2 \r\n"},
	    {"a lower-case command", Header + "\r\nD1\r\nA1\r\n;A next\r\nc2\r\n"},
	};
	for (const auto &[what, diff] : diffs) {
		SCOPED_TRACE(what);
		Write("NODEDIFF.341", diff);
		const RunResult r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"});
		EXPECT_EQ(r.exit_code, 65);
		EXPECT_EQ(r.err,
		          "Applying NODEDIFF.341 to NODELIST.334... Error!\n\n  Error during "
		          "nodediff application! Possible corrupt nodediff.\n\n");
		EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334");
	}
}

// The new edition goes beside the nodelist, named from the file names alone, whatever dots
// the directories hold and however the paths are spelled.
TEST_F(EditionTest, TheNewNameComesFromFileNamesOnly)
{
	struct Case {
		std::string list_at, diff_at; // host paths below the root
		std::string cwd;
		std::vector<std::string> args;
		std::string written;
	};
	const std::vector<Case> cases = {
	    {"NL/NODELIST.334",
	     "WORK/NODEDIFF.341",
	     "WORK",
	     {"NODEDIFF.341", "..\\NL\\NODELIST.334"},
	     "NL/NODELIST.341"},
	    {"NODELIST.334",
	     "IN.BOX/NODEDIFF.341",
	     "",
	     {"C:\\IN.BOX\\NODEDIFF.341", "NODELIST.334"},
	     "NODELIST.341"},
	    {"SRV/FIDO.NET/NL/NODELIST.334",
	     "SRV/FIDO.NET/IN/NODEDIFF.341",
	     "SRV/FIDO.NET",
	     {"in/nodediff.341", "nl/nodelist.334"},
	     "SRV/FIDO.NET/NL/NODELIST.341"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.written);
		testsupport::RemoveHostTree(root_);
		testsupport::MakeHostDir(root_);
		Write(c.list_at, OldList);
		Write(c.diff_at, GoodDiff);
		RunOptions options;
		options.cwd_relative = c.cwd;
		const RunResult r = RunKorvel(root_, c.args, options);
		EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
		EXPECT_EQ(Read(c.written), NewList);
	}
}

// Only regular files are files: a FIFO or a link to a device as an input is not found,
// and in the new edition's place it ends the run with error 5; nothing waits or spins.
TEST_F(EditionTest, FifosAndDevicesAreNoFiles)
{
	const auto make_fifo = [this](const std::string &name) {
		ASSERT_EQ(::mkfifo(Host(name).c_str(), 0644), 0);
	};
	const auto link_zero = [this](const std::string &name) {
		ASSERT_EQ(::symlink("/dev/zero", Host(name).c_str()), 0);
	};
	using Maker = std::function<void(const std::string &)>;
	for (const Maker &make : {Maker(make_fifo), Maker(link_zero)}) {
		for (const std::string input : {"NODELIST.334", "NODEDIFF.341"}) {
			SCOPED_TRACE(input);
			testsupport::RemoveHostTree(root_);
			testsupport::MakeHostDir(root_);
			Write("NODELIST.334", OldList);
			Write("NODEDIFF.341", GoodDiff);
			::unlink(Host(input).c_str());
			make(input);
			const RunResult r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"});
			EXPECT_EQ(r.exit_code, 66);
			EXPECT_NE(r.err.find(input + " not found!"), std::string::npos) << r.err;
		}
		testsupport::RemoveHostTree(root_);
		testsupport::MakeHostDir(root_);
		Write("NODELIST.334", OldList);
		Write("NODEDIFF.341", GoodDiff);
		make("NODELIST.341");
		const RunResult r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"});
		EXPECT_EQ(r.exit_code, 5);
		EXPECT_EQ(r.out.rfind("Runtime error 005 at ", 0), 0u) << r.out;
		EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334 NODELIST.341");
	}
}

// The exit codes of the README's table, one row at a time.
TEST_F(EditionTest, EveryRowOfTheExitCodeTable)
{
	std::string deep_dir; // 27 levels: with "C:\", 246 characters
	for (int i = 0; i < 27; ++i) {
		deep_dir += "DDDDDDDD/";
	}
	struct Row {
		int code;
		std::function<void()> setup;
		std::vector<std::string> args;
		std::string err; // a part of the console text
		RunOptions options = {};
	};
	RunOptions capped;
	capped.file_size_limit_bytes = 10;
	RunOptions elsewhere;
	elsewhere.env["KORVEL_DRIVE_C"] = root_ + "/DRIVE";
	elsewhere.cwd_relative = "ELSE";
	const std::vector<Row> rows = {
	    {0,
	     [] {},
	     {"NODEDIFF.341", "NODELIST.334"},
	     "Done!\n\n  NODELIST.341 states no checksum in its first line: not verified\n\n"
	     "Nodes added: 0\n\n"},
	    {64, [] {}, {"NODEDIFF.341"}, "  Syntax:"},
	    {64,
	     [] {},
	     {std::string(256, 'N'), "NODELIST.334"},
	     "  Parameter 1 is longer than 255 characters!\n"},
	    {65,
	     [this] { Write("NODEDIFF.341", Header + "\r\nC1\r\n"); },
	     {"NODEDIFF.341", "NODELIST.334"},
	     "Possible corrupt nodediff."},
	    {65,
	     [&] { Write(deep_dir + "NODELIS.1", OldList); },
	     {"NODEDIFF.341", "C:\\" + deep_dir + "NODELIS.1"}, // 255 characters
	     "Error!\n\n  New NodeList file name would be longer than 255 characters!\n\n"},
	    {66,
	     [] {},
	     {"NODEDIFF.341", "NODELIST.333"},
	     "  NodeList file: NODELIST.333 not found!"},
	    {73,
	     [] {},
	     {"NODEDIFF.341", "NODELIST.334"},
	     "Error!\n\n  File size limit reached writing the new NodeList file!\n\n",
	     capped},
	    {75,
	     [this] { Write("NODEDIFF.341", Header + "X\r\nC3\r\n"); },
	     {"NODEDIFF.341", "NODELIST.334"},
	     "out of sequence"},
	    {78,
	     [this] {
		     testsupport::MakeHostDir(root_ + "/DRIVE");
		     testsupport::MakeHostDir(root_ + "/ELSE");
	     },
	     {"NODEDIFF.341", "NODELIST.334"},
	     "on no mapped drive",
	     elsewhere},
	    {5,
	     [this] { ASSERT_EQ(::mkfifo(Host("NODELIST.341").c_str(), 0644), 0); },
	     {"NODEDIFF.341", "NODELIST.334"},
	     ""},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.code);
		testsupport::RemoveHostTree(root_);
		testsupport::MakeHostDir(root_);
		Write("NODELIST.334", OldList);
		Write("NODEDIFF.341", Header + "\r\nC3\r\n");
		row.setup();
		const RunResult r = RunKorvel(root_, row.args, row.options);
		EXPECT_EQ(r.exit_code, row.code) << r.err << r.out;
		EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
		if (row.code != 0) {
			EXPECT_FALSE(Exists("NODELIST.341") && row.code != 5);
		}
	}
}

} // namespace
