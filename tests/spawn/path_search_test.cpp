/*
 * Checks how a name typed by the user becomes a full DOS path and how the program it stands for is
 * found. AnalysePath resolves drive, directory and dot forms into the globals PathDrive, PathDir,
 * PathBase and PathExt and returns either a set of bits or a negative error. FindProgram gives the
 * same error numbers for bad drives and directories, tries the program extensions and goes along
 * PATH for a bare name. The table tests compare the DOS state before and after each call, since a
 * search must leave it as it was.
 */
#include "spawn/env.h"
#include "spawn/path_search.h"
#include "spawn_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using spawntest::Snapshot;
using spawntest::SpawnTest;

// With this mode a last part without a separator is taken as a file name even where a directory
// has that name: C:\TEMP gives 001Ch. With mode 0 the same text gives 1018h and gains a closing
// backslash.
constexpr uint16_t F = FilesOnly;

class PathTest : public SpawnTest
{
protected:
	void SetUp() override
	{
		SpawnTest::SetUp();
		Write("X.EXE", "x");
		Write("RO.TXT", "x");
		testsupport::SetHostReadOnly(Host("RO.TXT"), true);
		testsupport::MakeHostDir(Host("A/B"));
		testsupport::MakeHostDir(Host("WORK/SUB.COM"));
		testsupport::WriteHostFile(HostD("TOOL.EXE"), "x");
		testsupport::MakeHostDir(HostD("DSUB"));
		testsupport::WriteHostFile(HostD("DSUB/TOOL.EXE"), "x");
		// D: gets a current directory of its own, which "d:tool.exe" must be resolved against. C:
		// remains the current drive.
		ASSERT_EQ(dos::ChangeDirectory("D:\\DSUB"), dos::Error::None);
	}
	void TearDown() override
	{
		testsupport::SetHostReadOnly(Host("RO.TXT"), false);
		SpawnTest::TearDown();
	}
	// Makes C:\<dir> the current directory ("" for the root).
	void Enter(const std::string &dir)
	{
		// A failed ASSERT returns from this helper only; the test that called it goes on.
		ASSERT_EQ(dos::ChangeDirectory("C:\\" + dir), dos::Error::None) << dir;
	}
};

// In a result of zero or more the low byte tells what the name had: 01h wildcards, 02h an
// extension, 04h a base name, 08h a directory, 10h a drive, and 20h that the file exists. The high
// byte is the DOS attribute. So 213Eh is an existing file with drive, directory, base and
// extension, whose attribute 21h means archive and read-only.
struct AnalyseCase {
	const char *cwd;
	std::string name;
	uint16_t mode;
	int result;
	const char *out;
};

TEST_F(PathTest, AnalysePathResults)
{
	// The lengths sit on both sides of a limit of 65 characters, counted without the separator
	// before the file name. A backslash and 65 letters make 66 and give -5, while 64 letters just
	// fit and give -2, as there is no such directory. With 62 letters, "\.." brings the text to 66
	// and "\." to 65.
	const std::string d65(65, 'D'), d64(64, 'D'), d62(62, 'D');
	// The base is cut to 8 characters and the extension to 4 with its dot, counted from the first
	// dot: A.B.C.D keeps ".B.C". A wildcard beyond the cut is dropped with the rest, so
	// ABCDEFGH*.EX does not get bit 01h.
	const AnalyseCase cases[] = {
	    {"WORK", "TOOL", F, 0x0004, "C:\\WORK\\TOOL"},
	    {"WORK", "..\\X.EXE", F, 0x202E, "C:\\X.EXE"},
	    {"WORK", "..\\x.exe", F, 0x202E, "C:\\x.exe"},
	    {"WORK", "   C:\\X.EXE", F, 0x203E, "C:\\X.EXE"},
	    {"WORK", "C:\\RO.TXT", F, 0x213E, "C:\\RO.TXT"},
	    {"WORK", "C:\\TEMP", 0, 0x1018, "C:\\TEMP\\"},
	    {"WORK", "C:\\TEMP", F, 0x001C, "C:\\TEMP"},
	    {"WORK", "C:\\TEMP\\", 0, 0x1018, "C:\\TEMP\\"},
	    {"WORK", "C:/TEMP/", F, 0x1018, "C:\\TEMP\\"},
	    {"WORK", "SUB.COM", F, 0x0006, "C:\\WORK\\SUB.COM"},
	    {"WORK", "SUB.COM", 0, 0x1008, "C:\\WORK\\SUB.COM\\"},
	    // Blanks only, or nothing: the current directory itself.
	    {"WORK", "   ", F, 0x1000, "C:\\WORK\\"},
	    {"WORK", "", F, 0x1000, "C:\\WORK\\"},
	    {"", " \t", F, 0x1000, "C:\\"},
	    {"WORK", ":", F, 0x0004, "C:\\WORK\\:"},
	    // Drive letters.
	    {"WORK", "c:tool", F, 0x0014, "C:\\WORK\\tool"},
	    {"WORK", "d:tool.exe", F, 0x2036, "D:\\DSUB\\tool.exe"},
	    {"WORK", "D:..\\TOOL.EXE", F, 0x203E, "D:\\TOOL.EXE"},
	    {"WORK", "1:TOOL", F, -4, ""},
	    {"WORK", "*:TOOL", F, -4, ""},
	    {"WORK", "?:TOOL", F, -4, ""},
	    {"WORK", "@:TOOL", F, -4, ""},
	    {"WORK", "\xC1:TOOL", F, -4, ""},
	    {"WORK", "[:TOOL", F, -1, ""},
	    {"WORK", "_:TOOL", F, -1, ""},
	    {"WORK", "{:TOOL", F, -1, ""},
	    {"WORK", "Q:TOOL", F, -1, ""},
	    {"WORK", "N:TOOL", F, -6, ""},
	    {"WORK", "N:\\BIN\\TOOL", F, -6, ""},
	    {"WORK", "N:\\BIN\\", 0, -6, ""},
	    // The 8-and-3 cuts and wildcards.
	    {"WORK", "TOOLONGNAME.EXTENSION", F, 0x0006, "C:\\WORK\\TOOLONGN.EXT"},
	    {"WORK", "ABCDEFGH*.EX", F, 0x0006, "C:\\WORK\\ABCDEFGH.EX"},
	    {"WORK", "A.B.C.D", F, 0x0006, "C:\\WORK\\A.B.C"},
	    {"WORK", "TO?L.EXE", F, 0x0007, "C:\\WORK\\TO?L.EXE"},
	    {"WORK", "TOOL.E*", F, 0x0007, "C:\\WORK\\TOOL.E*"},
	    {"WORK", "TOOL.EXE*", F, 0x0006, "C:\\WORK\\TOOL.EXE"},
	    {"WORK", "*", F, 0x0005, "C:\\WORK\\*"},
	    {"WORK", ".X", F, 0x0002, "C:\\WORK\\.X"},
	    {"WORK", "\\*\\TOOL", F, -2, ""},
	    {"WORK", "\\TE?P\\", 0, -2, ""},
	    // Dot forms.
	    {"WORK", ".", F, 0x1008, "C:\\WORK\\"},
	    {"WORK", ".\\", F, 0x1008, "C:\\WORK\\"},
	    {"WORK", "..", F, 0x1008, "C:\\"},
	    {"A/B", "..", F, 0x1008, "C:\\A\\"},
	    {"A/B", "...", F, 0x1008, "C:\\"},
	    {"WORK", "..\\A\\B\\..", F, 0x1008, "C:\\A\\"},
	    {"WORK", "..\\A\\.\\B", 0, 0x1008, "C:\\A\\B\\"},
	    {"WORK", "..\\A\\.\\B", F, 0x000C, "C:\\A\\B"},
	    {"WORK", "..X", F, -3, ""},
	    {"WORK", "...X", F, -3, ""},
	    {"WORK", "\\A\\..EXE", F, -3, ""},
	    // Directories that cannot be entered, and directory lengths.
	    {"WORK", "\\NOSUCH\\TOOL", F, -2, ""},
	    {"WORK", "C:\\X.EXE\\TOOL", F, -2, ""},
	    {"WORK", "\\" + d65 + "\\TOOL", F, -5, ""},
	    {"WORK", "\\" + d64 + "\\TOOL", F, -2, ""},
	    {"WORK", "\\" + d62 + "\\..", F, -5, ""},
	    {"WORK", "\\" + d62 + "\\.", F, -2, ""},
	};
	for (const AnalyseCase &c : cases) {
		Enter(c.cwd);
		// Taken after Enter, so that the comparison covers AnalysePath alone.
		const spawntest::DosState before = Snapshot();
		// Filled beforehand, so that an empty result proves that a failing call clears its output.
		String255 out = "untouched";
		const int r = AnalysePath(String255(c.name), c.mode, PathDrive, PathDir, PathBase,
		                          PathExt, out);
		EXPECT_EQ(r, c.result) << c.name;
		EXPECT_EQ(out.str(), c.out) << c.name;
		EXPECT_TRUE(Snapshot() == before) << c.name;
	}
	EXPECT_EQ(spawntest::OwnHandlerCalls, 0);
}

TEST_F(PathTest, AnalysePathParts)
{
	String255 name = "C:\\TEMP";
	// The same string is input and output, so the name must be used up before the result is
	// written over it.
	EXPECT_EQ(AnalysePath(name, 0, PathDrive, PathDir, PathBase, PathExt, name), 0x1018);
	EXPECT_EQ(name, "C:\\TEMP\\");
	EXPECT_EQ(PathDrive, "C:");
	EXPECT_EQ(PathDir, "\\TEMP\\");
	EXPECT_EQ(PathBase, "");
	EXPECT_EQ(PathExt, "");

	name = "..\\A\\B\\TOOLONGNAME.EXTENSION";
	// 08h, 04h and 02h for directory, base and extension. Bit 20h is missing because the file does
	// not exist, which is no error.
	EXPECT_EQ(AnalysePath(name, F, PathDrive, PathDir, PathBase, PathExt, name), 0x000E);
	EXPECT_EQ(name, "C:\\A\\B\\TOOLONGN.EXT");
	EXPECT_EQ(PathDir, "\\A\\B\\");
	EXPECT_EQ(PathBase, "TOOLONGN");
	EXPECT_EQ(PathExt, ".EXT");

	name = "Q:\\X.EXE"; // a failure empties the name given as output
	EXPECT_EQ(AnalysePath(name, F, PathDrive, PathDir, PathBase, PathExt, name), -1);
	EXPECT_EQ(name, "");
}

// A host directory can lie deeper than DOS could hold. A directory that does not fit the
// directory part (the current one, one that DOS reads back, or a directory found by name)
// is refused rather than cut.
TEST_F(PathTest, DirectoriesDeeperThanDosHolds)
{
	// Seven names of 8 characters; an eighth brings the directory part from 64 characters to 73.
	const std::string seven = "DEEPDIR1/DEEPDIR2/DEEPDIR3/DEEPDIR4/DEEPDIR5/DEEPDIR6/DEEPDIR7";
	testsupport::MakeHostDir(Host(seven + "/DEEPDIR8"));
	Write(seven + "/TOOL.EXE", "x");
	Write(seven + "/DEEPDIR8/TOOL.EXE", "x");

	Enter(seven); // "\DEEPDIR1\...\DEEPDIR7\" is 64 characters
	spawntest::DosState before = Snapshot();
	String255 name = "TOOL.EXE";
	EXPECT_EQ(FindProgram(name), 1);
	name = "DEEPDIR8\\TOOL.EXE";
	EXPECT_EQ(FindProgram(name), PathTooLong);
	EXPECT_EQ(name, "");
	name = "DEEPDIR8";
	EXPECT_EQ(AnalysePath(name, 0, PathDrive, PathDir, PathBase, PathExt, name), PathTooLong);
	EXPECT_TRUE(Snapshot() == before);

	Enter(seven + "\\DEEPDIR8");
	before = Snapshot();
	name = "TOOL.EXE";
	EXPECT_EQ(FindProgram(name), PathTooLong);
	name = "\\WORK\\..\\X.EXE"; // a full directory part does not need the current one
	EXPECT_EQ(FindProgram(name), 1);
	EXPECT_EQ(name, "C:\\X.EXE");
	EXPECT_TRUE(Snapshot() == before);
}

// Unlike AnalysePath and FindProgram, FileExists lets a drive that is not ready reach the
// installed handler. A missing drive such as Q: is plainly false and calls nothing, and a
// directory does not count as a file.
TEST_F(PathTest, FileExistsLeavesCriticalErrorsToTheInstalledHandler)
{
	EXPECT_TRUE(FileExists("C:\\X.EXE"));
	EXPECT_TRUE(FileExists("\\RO.TXT"));
	EXPECT_FALSE(FileExists("C:\\TEMP"));
	EXPECT_FALSE(FileExists("C:\\NONE.EXE"));
	EXPECT_FALSE(FileExists("Q:\\X.EXE"));
	EXPECT_EQ(spawntest::OwnHandlerCalls, 0);
	EXPECT_FALSE(FileExists("N:\\X.EXE"));
	EXPECT_GT(spawntest::OwnHandlerCalls, 0);
}

// Names that exist with several extensions or in several PATH directories, so that each result
// shows which rule won.
class FindProgramTest : public PathTest
{
protected:
	void SetUp() override
	{
		PathTest::SetUp();
		for (const char *f :
		     {"WORK/T1.COM", "WORK/T1.EXE", "WORK/T1.BAT", "WORK/T2.EXE", "WORK/T2.BAT",
		      "WORK/T3.BAT", "WORK/DATA.XYZ", "WORK/RUN.BAT", "WORK/BIN/TOOL.EXE",
		      "WORK/ABCDEFGH.EXE", "P1/P.BAT", "P1/ONPATH.EXE", "P1/S.BAT", "P1/SUB.COM",
		      "P2/P.COM", "P2/Q.EXE", "P3/R.COM"}) {
			Write(f, "x");
		}
	}
};

// 1 stands for a program, 2 for a batch file and 0 for nothing found; negative results are errors
// in the name itself. A file named with some other extension, such as DATA.XYZ, also counts as 1.
TEST_F(FindProgramTest, Results)
{
	// Seven entries that lead nowhere stand before the three that exist, and the search must get
	// past each without an error. P2 and P3 end in a backslash and a slash, which must not be
	// doubled in the result.
	const std::string path = "PATH=C:\\" + std::string(80, 'L') +
	                         ";Q:\\BIN;N:\\BIN;1:\\;C:\\NOSUCH;C:\\*;;C:\\P1;C:\\P2\\;C:\\P3/";
	platform::SetEnvironment({path});
	const std::string d65(65, 'D');
	struct Case {
		std::string name;
		int result;
		const char *after; // the name afterwards, where it is to be used
	} cases[] = {
	    {"T1", 1, "C:\\WORK\\T1.COM"}, // .COM before .EXE before .BAT
	    {"T2", 1, "C:\\WORK\\T2.EXE"},
	    {"T3", 2, "C:\\WORK\\T3.BAT"},
	    {"DATA.XYZ", 1, "C:\\WORK\\DATA.XYZ"},
	    {"run.bat", 2, "C:\\WORK\\run.bat"},
	    {"ABCDEFGHIJ.EXE", 1, "C:\\WORK\\ABCDEFGH.EXE"},
	    {"BIN\\TOOL", 1, "C:\\WORK\\BIN\\TOOL.EXE"},
	    {"BIN\\ONPATH", 0, nullptr}, // a directory part: PATH is not consulted
	    {"C:ONPATH", 0, nullptr},    // nor with a drive
	    {"D:TOOL", 1, "D:\\DSUB\\TOOL.EXE"},
	    // Along PATH, past the empty, overlong and unreachable entries.
	    {"ONPATH", 1, "C:\\P1\\ONPATH.EXE"},
	    {"P", 2, "C:\\P1\\P.BAT"}, // an earlier directory's .BAT beats a later .COM
	    {"Q", 1, "C:\\P2\\Q.EXE"},
	    {"R", 1, "C:\\P3\\R.COM"},
	    {"s.bat", 2, "C:\\P1\\s.BAT"},
	    {"SUB.COM", 1, "C:\\P1\\SUB.COM"}, // a directory of that name does not count
	    {"NONE", 0, nullptr},
	    {"NONE.EXE", 0, nullptr},
	    // Errors of the name as written.
	    {"TO?L", -3, "C:\\WORK\\TO?L"},
	    {"*.EXE", -3, "C:\\WORK\\*.EXE"},
	    {"   ", -3, "C:\\WORK\\"},
	    {"C:\\", -3, "C:\\"},
	    {"..", -3, "C:\\"},
	    {"..X", -3, ""},
	    {"Q:TOOL", -1, ""},
	    {"{:TOOL", -1, ""},
	    {"1:TOOL", -4, ""},
	    {"\\NOSUCH\\TOOL", -2, ""},
	    {"N:TOOL", -6, ""},
	    {"\\" + d65 + "\\TOOL", -5, ""},
	};
	for (const Case &c : cases) {
		const spawntest::DosState before = Snapshot();
		String255 name(c.name);
		EXPECT_EQ(FindProgram(name), c.result) << c.name;
		if (c.after != nullptr) {
			EXPECT_EQ(name.str(), c.after) << c.name;
		}
		EXPECT_TRUE(Snapshot() == before) << c.name;
	}
	// The PATH entry on drive N: was tried on the way to P1, P2 and P3 without a call to the
	// handler.
	EXPECT_EQ(spawntest::OwnHandlerCalls, 0);
}

// Only a truly empty name asks for the interpreter; blanks give -3. The name stays empty on
// success, so the path has to be read from InterpreterPath.
TEST_F(FindProgramTest, EmptyNameMeansTheInterpreter)
{
	String255 name;
	EXPECT_EQ(FindProgram(name), NoInterpreter);
	InterpreterPath = "C:\\COMMAND.COM";
	EXPECT_EQ(FindProgram(name), 3);
	EXPECT_EQ(name, "");
}

// Entries are separated by semicolons, so a host's list with colons is one entry that leads to no
// directory.
TEST_F(FindProgramTest, HostPathFindsNothing)
{
	platform::SetEnvironment({"PATH=/usr/bin:/bin"});
	String255 name = "ls";
	EXPECT_EQ(FindProgram(name), 0);
}

TEST_F(FindProgramTest, TryProgramExtensionsKeepsTheNameWhenNothingIsThere)
{
	String255 name = "C:\\WORK\\T2";
	EXPECT_EQ(TryProgramExtensions(name), 1);
	EXPECT_EQ(name, "C:\\WORK\\T2.EXE");
	name = "C:\\WORK\\NONE";
	EXPECT_EQ(TryProgramExtensions(name), 0);
	EXPECT_EQ(name, "C:\\WORK\\NONE");
}

} // namespace
