// COMMAND.COM carrying out batch files and its internal commands over files.
#include "tests/e2e/command_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

using commandtest::ArgsScript;
using commandtest::CommandTest;

// One run covers the whole script and its output is compared in full, so the order of the lines
// counts, and text from a branch that must not run, such as "skipped" or "never", would fail the
// test.
TEST_F(CommandTest, BatchFileWithParametersControlFlowAndVariables)
{
	// ERRORLEVEL n holds when the last exit code is n or more. With code 2, the test for 3 fails
	// and the test for 2 holds. The NOT test after it shows that the ECHO in between left the code
	// at 2.
	WriteScript("BIN/FAIL.COM", "exit 2\n");
	// CALL shares the caller's variables and echo state: FROMSUB is still set on return, and these
	// lines run without being shown.
	Write("WORK/SUB.BAT", "ECHO in sub %1\r\nSET FROMSUB=yes\r\n");
	Write("WORK/A.TXT", "");
	Write("WORK/B.TXT", "");
	// SHIFT moves "two" into %1 and "three" into %2. In the FOR set only the wildcard is matched
	// against files, so x is passed on although no such file exists. GOTO end finds :END because
	// labels ignore case.
	Write("WORK/RUN.BAT", "@ECHO OFF\r\n"
	                      "ECHO %0 got %1\r\n"
	                      "SHIFT\r\n"
	                      "ECHO then %1 %2\r\n"
	                      "IF \"%1\"==\"two\" GOTO two\r\n"
	                      "ECHO skipped\r\n"
	                      ":two\r\n"
	                      "C:\\BIN\\FAIL\r\n"
	                      "IF ERRORLEVEL 3 ECHO not three\r\n"
	                      "IF ERRORLEVEL 2 ECHO level two\r\n"
	                      "IF NOT ERRORLEVEL 2 ECHO ECHO changed the level\r\n"
	                      "IF EXIST A.TXT ECHO A is there\r\n"
	                      "IF NOT EXIST NONE.TXT ECHO none is not\r\n"
	                      "IF EXIST C:\\BIN\\NUL ECHO BIN is a directory\r\n"
	                      "FOR %%f IN (*.TXT x) DO ECHO item %%f\r\n"
	                      "SET GREETING=hello there\r\n"
	                      "ECHO %GREETING%, 100%% sure\r\n"
	                      "CALL SUB arg\r\n"
	                      "ECHO back, FROMSUB=%FROMSUB%\r\n"
	                      "GOTO end\r\n"
	                      "ECHO skipped too\r\n"
	                      ":END\r\n"
	                      "ECHO.\r\n"
	                      "EXIT 4\r\n"
	                      "ECHO never\r\n");
	const auto r = Run({"/c", "RUN", "one", "two", "three"});
	EXPECT_EQ(r.out, "RUN got one\r\n"
	                 "then two three\r\n"
	                 "level two\r\n"
	                 "A is there\r\n"
	                 "none is not\r\n"
	                 "BIN is a directory\r\n"
	                 "item A.TXT\r\n"
	                 "item B.TXT\r\n"
	                 "item x\r\n"
	                 "hello there, 100% sure\r\n"
	                 "in sub arg\r\n"
	                 "back, FROMSUB=yes\r\n"
	                 "\r\n");
	EXPECT_EQ(r.exit_code, 4);
}

TEST_F(CommandTest, BatchEchoChainingAndItsOwnParametersLiteral)
{
	WriteScript("BIN/ARGS.COM", ArgsScript);
	// Echo on shows each line after the prompt; @ hides one; a batch file started without
	// CALL takes the caller's place.
	Write("WORK/SHOW.BAT", "ECHO shown\r\n@ECHO hidden\r\nNEXT %1\r\nECHO not reached\r\n");
	Write("WORK/NEXT.BAT", "@C:\\BIN\\ARGS %1\r\n");
	// The value holds %PATH%, quotes and shell signs. It passes through two batch files as %1, so
	// expanding or splitting it again at either step would change the text.
	const std::string nasty = "a&b;c'd\"e%PATH%f`g`";
	const auto r = Run({"/c", "C:\\WORK\\SHOW.BAT", nasty});
	// The bracketed line ends in a bare LF because the host script prints it, while the
	// interpreter's own lines end in CR LF.
	EXPECT_EQ(r.out, "C:\\WORK>ECHO shown\r\nshown\r\nhidden\r\nC:\\WORK>NEXT " + nasty +
	                     "\r\n[" + nasty + "]\n");
	EXPECT_EQ(r.exit_code, 0);

	// A missing label ends the batch file with code 1, so "after" is never printed.
	Write("WORK/LOST.BAT", "@GOTO nowhere\r\nECHO after\r\n");
	const auto lost = Run({"/C", "LOST"});
	EXPECT_EQ(lost.out, "Label not found\r\n");
	EXPECT_EQ(lost.exit_code, 1);
}

TEST_F(CommandTest, PauseReadsAKeyAndGoesOnAtTheEndOfInput)
{
	Write("WORK/P.BAT", "@PAUSE\r\n@ECHO went on\r\n");
	EXPECT_EQ(Run({"/C", "P"}).out, "Press any key to continue . . .\r\nwent on\r\n");
}

// Each Run is a new interpreter, but the scratch directory stays, so later steps depend on files
// left by earlier ones.
TEST_F(CommandTest, DirectoryAndFileCommands)
{
	const auto made = Run({"/C", "md", "new"}); // new names are upper case
	EXPECT_EQ(made.exit_code, 0);
	EXPECT_TRUE(Exists("WORK/NEW"));
	EXPECT_EQ(Run({"/C", "MD", "NEW"}).out, "Unable to create directory\r\n");
	Write("WORK/NEW/F.TXT", "");
	EXPECT_EQ(Run({"/C", "RD", "NEW"}).out,
	          "Invalid path, not directory, or directory not empty\r\n");
	EXPECT_EQ(Run({"/C", "CD"}).out, "C:\\WORK\r\n");
	EXPECT_EQ(Run({"/C", "CD", "NOPE"}).out, "Invalid directory\r\n");
	EXPECT_EQ(Run({"/C", "Q:"}).out, "Invalid drive\r\n");

	Write("WORK/NODELIST.334", "list 334\r\n");
	// TYPE stops at the Ctrl-Z (1A), so "hidden" must not appear.
	Write("WORK/NODELIST.341", "list 341\r\n\x1Ahidden");
	Write("WORK/readme.txt", "r\r\n");
	// With a fixed time, a copy stamped with the current time would fail the comparison below.
	testsupport::SetHostTime(Host("WORK/readme.txt"), 2026, 12, 8, 10, 30, 4);
	EXPECT_EQ(Run({"/C", "TYPE", "NODELIST.341"}).out, "list 341\r\n");
	EXPECT_EQ(Run({"/C", "TYPE", "NONE"}).out, "File not found - NONE\r\n");

	const auto copied = Run({"/C", "COPY", "NODELIST.*", "NEW"});
	EXPECT_NE(copied.out.find("NODELIST.341\r\n"), std::string::npos);
	EXPECT_NE(copied.out.find("NODELIST.334\r\n"), std::string::npos);
	EXPECT_NE(copied.out.find("        2 file(s) copied\r\n"), std::string::npos);
	EXPECT_EQ(Read("WORK/NEW/NODELIST.334"), "list 334\r\n");
	EXPECT_EQ(Run({"/C", "COPY", "/B", "README.TXT", "new\\copy.txt"}).out,
	          "        1 file(s) copied\r\n");
	EXPECT_EQ(Read("WORK/NEW/COPY.TXT"), "r\r\n");
	EXPECT_EQ(Run({"/C", "copy", "readme.txt", "lower.txt", ">log.txt"}).exit_code, 0);
	EXPECT_TRUE(Exists("WORK/LOWER.TXT"));
	EXPECT_TRUE(Exists("WORK/LOG.TXT"));
	EXPECT_EQ(std::filesystem::last_write_time(Host("WORK/NEW/COPY.TXT")),
	          std::filesystem::last_write_time(Host("WORK/readme.txt")));
	// The * in the target takes the source's base name: NODELIST.334 becomes NODELIST.BAK.
	EXPECT_EQ(Run({"/C", "COPY", "NEW\\*.334", "*.BAK"}).exit_code, 0);
	EXPECT_EQ(Read("WORK/NODELIST.BAK"), "list 334\r\n");
	EXPECT_EQ(Run({"/C", "COPY", "README.TXT", "readme.txt"}).out,
	          "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
	EXPECT_EQ(Run({"/C", "COPY", "A+B", "C"}).exit_code, 1);

	EXPECT_EQ(Run({"/C", "REN", "NODELIST.BAK", "OLD.BAK"}).exit_code, 0);
	EXPECT_TRUE(Exists("WORK/OLD.BAK"));
	EXPECT_EQ(Run({"/C", "REN", "OLD.BAK", "README.TXT"}).out,
	          "Duplicate file name or file not found\r\n");
	// 3?4 matches 334 but not 341, so a single file is renamed and the new name cannot clash.
	EXPECT_EQ(Run({"/C", "REN", "NEW\\NODELIST.3?4", "*.OLD"}).exit_code, 0);
	EXPECT_EQ(Run({"/C", "REN", "OLD.BAK", "OLD.BAK.TXT"}).out,
	          "Invalid filename - OLD.BAK.TXT\r\n");
	EXPECT_TRUE(Exists("WORK/NEW/NODELIST.OLD"));

	EXPECT_EQ(Run({"/C", "DEL", "NEW\\*.OLD"}).exit_code, 0);
	EXPECT_FALSE(Exists("WORK/NEW/NODELIST.OLD"));
	testsupport::SetHostReadOnly(Host("WORK/OLD.BAK"), true);
	EXPECT_EQ(Run({"/C", "ERASE", "OLD.BAK"}).out, "Access denied - OLD.BAK\r\n");
	EXPECT_TRUE(Exists("WORK/OLD.BAK"));
	// All files of a directory only after a yes.
	EXPECT_EQ(Run({"/C", "DEL", "NEW"}).exit_code, 1);
	EXPECT_TRUE(Exists("WORK/NEW/F.TXT"));
	// The pipe sign stands inside an argument and still splits the command; ECHO's Y answers DEL's
	// question.
	const auto yes = Run({"/C", "ECHO", "Y|DEL", "NEW"});
	EXPECT_EQ(yes.out, "All files in directory will be deleted!\r\nAre you sure (Y/N)?\r\n");
	EXPECT_FALSE(Exists("WORK/NEW/F.TXT"));
	// RD succeeds only because DEL emptied NEW and left the directory itself.
	EXPECT_EQ(Run({"/C", "RD", "NEW"}).exit_code, 0);
	EXPECT_FALSE(Exists("WORK/NEW"));
	EXPECT_EQ(Run({"/C", "DEL", "NONE.*"}).out, "File not found\r\n");
}

} // namespace
