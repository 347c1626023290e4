// The program's entry as a user meets it: the usage text, the "not found" messages and the
// choice of the run mode, checked on standard error, the screen dump and the exit code.
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using testsupport::DumpLines;
using testsupport::RunKorvel;

// The usage text names the program as it was started.
std::string UsageText(const std::string &name)
{
	return "\n"
	       "  Syntax:       " +
	       name +
	       " <nodediff.xxx> <nodelist.xxx>\n"
	       "\n"
	       "                    <nodediff.xxx>     NodeDiff filename\n"
	       "                    <nodelist.xxx>     NodeList filename\n"
	       "\n"
	       "      or:       " +
	       name +
	       " -FORCE\n"
	       "\n"
	       "                    Forces compilation of the newest nodediff to the\n"
	       "                    newest nodelist file (in the current directory).\n"
	       "\n"
	       "      or:       " +
	       name +
	       " -AUTO\n"
	       "\n"
	       "                    Uses KORVEL.CFG to automatically apply new nodediffs,\n"
	       "                    as well as remove old nodelists and run your nodelist\n"
	       "                    compiler(s).\n"
	       "\n";
}

using DriverTest = testsupport::ScratchDirTest;

TEST_F(DriverTest, MissingParametersShowTheUsageText)
{
	const std::vector<std::vector<std::string>> cases = {{}, {"NODEDIFF.341"}, {"", "X"}};
	for (const auto &args : cases) {
		const auto r = RunKorvel(root_, args);
		EXPECT_EQ(r.exit_code, 64);
		EXPECT_EQ(r.err, UsageText("korvel"));
		EXPECT_EQ(r.out, "");
		// The usage text follows the banner on the screen, from row 7 on.
		const auto lines = DumpLines(r.dump);
		ASSERT_EQ(lines.size(), 25u);
		EXPECT_EQ(lines[7], "  Syntax:       korvel <nodediff.xxx> <nodelist.xxx>");
	}
	// Started by a link KORVEL.EXE, by a full path: the name, without its directory.
	for (const std::string argv0 : {"KORVEL.EXE", "/usr/local/bin/korvel"}) {
		testsupport::RunOptions options;
		options.argv0 = argv0;
		const auto r = RunKorvel(root_, {}, options);
		EXPECT_EQ(r.err, UsageText(argv0 == "KORVEL.EXE" ? "KORVEL.EXE" : "korvel"));
	}
}

// --help, -h and -?: the usage text on standard output, no banner, exit 0; a command line
// that cannot be used keeps it on the screen, standard error, with 64.
TEST_F(DriverTest, HelpAskedForGoesToStandardOutput)
{
	const std::vector<std::vector<std::string>> cases = {
	    {"--help"}, {"-h"}, {"-?"}, {"-H"}, {"NODEDIFF.341", "--HELP"}, {"-AUTO", "-h"}};
	for (const auto &args : cases) {
		const auto r = RunKorvel(root_, args);
		EXPECT_EQ(r.exit_code, 0) << args[0];
		EXPECT_EQ(r.out, UsageText("korvel"));
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.dump, "") << "no screen";
		EXPECT_EQ(Names(), "") << "nothing made, no log";
	}
	testsupport::RunOptions options;
	options.argv0 = "/usr/local/bin/korvel";
	EXPECT_EQ(RunKorvel(root_, {"--help"}, options).out, UsageText("korvel"));
}

// --version and -V, alone or beside other parameters, in any letter case: the version on
// standard output, no banner, no screen, exit 0, whatever the start directory.
TEST_F(DriverTest, VersionAloneOnStandardOutput)
{
	const std::vector<std::vector<std::string>> cases = {
	    {"--version"}, {"-V"}, {"-v"}, {"-AUTO", "--version"}, {"NODEDIFF.341", "X", "-V"}};
	for (const auto &args : cases) {
		const auto r = RunKorvel(root_, args);
		EXPECT_EQ(r.exit_code, 0);
		EXPECT_EQ(r.out, "korvel 1.38a\n");
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.dump, "") << "no screen";
		EXPECT_EQ(Names(), "") << "nothing made, no log";
	}
	testsupport::RunOptions nowhere;
	nowhere.env["KORVEL_DRIVE_C"] = root_ + "/none";
	EXPECT_EQ(RunKorvel(root_, {"--version"}, nowhere).out, "korvel 1.38a\n");
}

TEST_F(DriverTest, NotFoundMessagesTestTheNodelistFirstWithUpperCasedNames)
{
	struct Case {
		std::vector<std::string> args;
		std::vector<std::string> present;
		std::string err;
	};
	const std::vector<Case> cases = {
	    {{"nodediff.341", "nodelist.334"}, {}, "  NodeList file: NODELIST.334 not found!\n\n"},
	    {{"nodediff.341", "nodelist.334"},
	     {"NODELIST.334"},
	     "  NodeDiff file: NODEDIFF.341 not found!\n\n"},
	    // A directory never counts as present: the search finds files only.
	    {{"NODEDIFF.341", "SUBDIR"}, {}, "  NodeList file: SUBDIR not found!\n\n"},
	};
	testsupport::MakeHostDir(root_ + "/SUBDIR");
	for (const auto &c : cases) {
		for (const auto &name : c.present) {
			Write(name, "x\r\n");
		}
		const auto r = RunKorvel(root_, c.args);
		EXPECT_EQ(r.exit_code, 66) << c.err;
		EXPECT_EQ(r.err, c.err);
		// The message is light red (attribute 0C) on the screen.
		const auto pos = r.dump.find("\ncursor");
		ASSERT_NE(pos, std::string::npos);
		EXPECT_NE(r.dump.find("0C0C0C0C"), std::string::npos);
	}
}

TEST_F(DriverTest, ForceWithNoNumberedFilesNamesAnEmptyNodelist)
{
	Write("NODELIST.ZIP", "x");
	for (const auto &args :
	     std::vector<std::vector<std::string>>{{"-force"}, {"X", "-FoRcE"}}) {
		const auto r = RunKorvel(root_, args);
		EXPECT_EQ(r.exit_code, 66);
		EXPECT_EQ(r.err, "  NodeList file:  not found!\n\n");
	}
}

TEST_F(DriverTest, SwitchesMustMatchExactly)
{
	// -AUTOX is taken as a file name, so the nodelist "X" is looked for.
	const auto r = RunKorvel(root_, {"-AUTOX", "X"});
	EXPECT_EQ(r.exit_code, 66);
	EXPECT_EQ(r.err, "  NodeList file: X not found!\n\n");
}

TEST_F(DriverTest, NoMappedDriveHoldingTheStartDirectoryEndsWithCode78)
{
	testsupport::MakeHostDir(root_ + "/drive");
	testsupport::MakeHostDir(root_ + "/elsewhere");
	testsupport::RunOptions options;
	options.env["KORVEL_DRIVE_C"] = root_ + "/drive";
	options.cwd_relative = "elsewhere";
	const auto r = RunKorvel(root_, {}, options);
	EXPECT_EQ(r.exit_code, 78);
	EXPECT_NE(r.err, "");
	EXPECT_EQ(r.out, "");
	// This end writes the screen dump too (a blank screen), so none of an earlier run
	// can be taken for this one's.
	EXPECT_EQ(testsupport::DumpLines(r.dump), std::vector<std::string>(25));
	EXPECT_NE(r.dump.find("\ncursor 1 1\n"), std::string::npos) << r.dump;
}

} // namespace
