/*
 * Checks how environment values are looked up and how the command interpreter is chosen from them.
 * A lookup reads the installed table while there is one and the process environment otherwise, so
 * the tests set both and watch which one answers. SelectInterpreter builds on these lookups: it
 * splits COMSPEC into a program path and options, and falls back to COMMAND.COM. Its results stay
 * in the globals InterpreterPath and InterpreterOptions, which carry over from one call to the
 * next until they are cleared.
 */
#include "spawn/env.h"
#include "spawn_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using spawntest::SpawnTest;

// Positions count from one, so that 0 can mean that no member occurs: in "a b>c<" the first of
// "<>" is the fourth character. The order of the members within the set plays no part.
TEST(FindFirstOf, PositionOfFirstMember)
{
	struct Case {
		const char *s;
		const char *set;
		int want;
	} cases[] = {
	    {"", "<>", 0},
	    {"<a", "<>", 1},
	    {"abc", "<>", 0},
	    {"a b>c<", "<>", 4},
	    {"C:\\DOS\\X.COM", ";,=+/\"[]|<> \t", 0},
	    {"C:\\X/Y", ";/", 5},
	    {"x\ty", " \t", 2},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(FindFirstOf(c.s, c.set), c.want) << c.s;
	}
	EXPECT_EQ(NameSeparators.view(), std::string_view(";,=+/\"[]|<> \t"));
}

// The entry must have "=" directly after the name, so PATH matches neither PATHS=Y nor a bare
// PATH. An empty name therefore matches an entry that begins with "=". Letter case is ignored for
// A to Z only: E4h and C4h differ by the same 20h as "a" and "A", yet do not match.
TEST(EnvEntryMatches, NameThenEqualsSign)
{
	struct Case {
		const char *name;
		const char *entry;
		bool want;
	} cases[] = {
	    {"PATH", "PATH=X", true}, {"path", "Path=X", true}, {"PATH", "PATHS=Y", false},
	    {"PATH", "PATH", false},  {"PATH", "PAT=X", false}, {"", "=C:=C:\\", true},
	    {"", "A=B", false},       {"PATH", "PATH=", true},  {"\xE4", "\xC4=1", false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(EnvEntryMatches(c.name, c.entry), c.want) << c.name << " / " << c.entry;
	}
}

TEST_F(SpawnTest, EnvTableReplacesTheProcessEnvironment)
{
	platform::SetEnvironment({"PATH=C:\\HOST", "TMP=C:\\T"});
	const String255 paths("PATHS=Y");
	const String255 path("Path=X=Z");
	const String255 empty("EMPTY=");
	// The null slot is skipped but still counts, so Path is found at index 2, counted from zero.
	const String255 *entries[] = {&paths, nullptr, &path, &empty};
	InstallEnvTable(entries, 4);

	EXPECT_EQ(FindEnvEntry("PATH"), 2);
	EXPECT_EQ(FindEnvEntry("path"), 2);
	EXPECT_EQ(FindEnvEntry("TMP"), -1);
	// The value starts after the first "=", and later ones belong to it.
	EXPECT_EQ(GetEnvValue("PATH"), "X=Z");
	EXPECT_EQ(GetEnvValue("EMPTY"), "");
	EXPECT_EQ(GetEnvValue("TMP"), ""); // the process environment is not consulted

	RemoveEnvTable();
	// FindEnvEntry searches the table alone: it reports -1 although the process environment has a
	// PATH, which GetEnvValue then finds.
	EXPECT_EQ(FindEnvEntry("PATH"), -1);
	EXPECT_EQ(GetEnvValue("PATH"), "C:\\HOST");
	EXPECT_EQ(GetEnvValue("TMP"), "C:\\T");
}

TEST_F(SpawnTest, ProcessEnvironmentLookup)
{
	const std::string long_value(300, 'v');
	// Only the name asked for is upper-cased here, not the entry: "path=lower" comes first and is
	// still passed over. In an installed table the entry's case does not matter.
	platform::SetEnvironment({"path=lower", "PATH=C:\\BIN;D:\\", "PATHS=no",
	                          "EMPTY=", "LONG=" + long_value, "NOEQUALS"});
	EXPECT_EQ(GetEnvValue("PATH"), "C:\\BIN;D:\\");
	EXPECT_EQ(GetEnvValue("Path"), "C:\\BIN;D:\\"); // the name is upper-cased first
	EXPECT_EQ(GetEnvValue("PAT"), "");
	EXPECT_EQ(GetEnvValue("EMPTY"), "");
	EXPECT_EQ(GetEnvValue("NOEQUALS"), "");
	EXPECT_EQ(GetEnvValue("MISSING"), "");
	// A String255 holds 255 characters, so the last 45 of the 300 are dropped.
	EXPECT_EQ(GetEnvValue("LONG").str(), long_value.substr(0, 255));
}

TEST_F(SpawnTest, InitChildExecutionForgetsTableAndInterpreter)
{
	const String255 entry("COMSPEC=X");
	const String255 *entries[] = {&entry};
	InstallEnvTable(entries, 1);
	InterpreterPath = "C:\\COMMAND.COM";
	InitChildExecution();
	EXPECT_EQ(EnvTable, nullptr);
	EXPECT_EQ(EnvTableCount, 0);
	EXPECT_TRUE(InterpreterPath.empty());
}

// Interpreter selection over a tree with a few candidate shells.
class SelectInterpreterTest : public SpawnTest
{
protected:
	void SetUp() override
	{
		SpawnTest::SetUp();
		Write("SHELL/CMD.EXE", "x");
		Write("SHELL/CMD.BAT", "x");
		Write("SHELL/RUN.BAT", "x");
		Write("BIN/COMMAND.COM", "x");
	}
	// The path is cleared first because SelectInterpreter keeps one it already has. The options
	// are left alone, so a case that expects none also shows that those of the case before are
	// gone.
	void Select(const std::vector<std::string> &env)
	{
		platform::SetEnvironment(env);
		InterpreterPath = "";
		SelectInterpreter();
	}
};

// The options begin at the first character that cannot belong to the path, lose their leading
// blanks and gain one blank at the end: "/E:512  /P" becomes "/E:512  /P ". Where nothing follows
// the path they stay empty, without that blank.
TEST_F(SelectInterpreterTest, FromComspec)
{
	// Longer than the options may be: 127 of the 200 characters are kept, and the closing blank
	// makes 128.
	const std::string long_options(200, 'A');
	struct Case {
		std::string comspec;
		const char *path;
		std::string options;
	} cases[] = {
	    {"C:\\SHELL\\CMD.EXE", "C:\\SHELL\\CMD.EXE", ""},
	    {"c:\\shell\\cmd", "C:\\SHELL\\cmd.EXE", ""}, // .EXE before .BAT
	    {"C:\\SHELL\\RUN", "C:\\SHELL\\RUN.BAT", ""}, // a batch file is accepted
	    {" \t C:\\SHELL\\CMD.EXE /E:512  /P", "C:\\SHELL\\CMD.EXE", "/E:512  /P "},
	    {"C:\\SHELL\\CMD.EXE;X", "C:\\SHELL\\CMD.EXE", ";X "},
	    {"C:\\SHELL\\CMD.EXE/X", "C:\\SHELL\\CMD.EXE", "/X "},
	    {"C:\\SHELL\\CMD.EXE   ", "C:\\SHELL\\CMD.EXE", ""},
	    {"\\SHELL\\..\\SHELL\\CMD.EXE", "C:\\SHELL\\CMD.EXE", ""},
	    // Slashes that are no options: a path as the host writes it.
	    {"C:/SHELL/CMD.EXE", "C:\\SHELL\\CMD.EXE", ""},
	    {"/SHELL/CMD.EXE", "C:\\SHELL\\CMD.EXE", ""},
	    {"C:\\SHELL\\CMD.EXE " + long_options, "C:\\SHELL\\CMD.EXE",
	     std::string(127, 'A') + " "},
	};
	for (const Case &c : cases) {
		Select({"COMSPEC=" + c.comspec});
		EXPECT_EQ(InterpreterPath.str(), c.path) << c.comspec;
		EXPECT_EQ(InterpreterOptions.str(), c.options) << c.comspec;
	}
}

// COMSPEC gives nothing usable: COMMAND.COM is looked for in the current directory and
// along PATH. This holds also where the search of COMSPEC's value fails with an error
// (a drive that is missing or not ready, wildcards, no file name).
TEST_F(SelectInterpreterTest, FallBackToCommandCom)
{
	const char *comspecs[] = {
	    nullptr,           "",        "   ",       "/X",          "C:\\SHELL\\NONE.EXE",
	    "Q:\\CMD.EXE",     "N:\\CMD", "C:\\*.COM", "C:\\SHELL\\", "1:\\CMD.EXE",
	    "C:\\NO\\CMD.EXE", "..X",
	};
	for (const char *comspec : comspecs) {
		std::vector<std::string> env = {"PATH=C:\\NONE;C:\\BIN"};
		if (comspec != nullptr) {
			env.push_back(std::string("COMSPEC=") + comspec);
		}
		Select(env);
		const std::string shown = comspec ? comspec : "(absent)";
		EXPECT_EQ(InterpreterPath, "C:\\BIN\\COMMAND.COM") << shown;
		EXPECT_EQ(InterpreterOptions, "") << shown;

		// PATH is element 0 and COMSPEC, if given, comes after it, so this takes away only the
		// directory that holds COMMAND.COM. With neither source left, the path must end up empty.
		env[0] = "PATH=C:\\NONE";
		Select(env);
		EXPECT_EQ(InterpreterPath, "") << shown;
		EXPECT_EQ(InterpreterOptions, "") << shown;
	}
	// The search on drive N: fails without a call to the handler whose calls are counted here.
	EXPECT_EQ(spawntest::OwnHandlerCalls, 0);
}

TEST_F(SelectInterpreterTest, KeptOnceFoundRepeatedWhileUnknown)
{
	Select({"COMSPEC=C:\\NO\\SHELL.COM /K"});
	EXPECT_EQ(InterpreterPath, "");

	Write("WORK/COMMAND.COM", "x");
	SelectInterpreter(); // nothing was found: the whole selection runs again
	EXPECT_EQ(InterpreterPath, "C:\\WORK\\COMMAND.COM");

	// COMSPEC is usable now, but the path found before is kept, and /Y is not taken over either.
	platform::SetEnvironment({"COMSPEC=C:\\SHELL\\CMD.EXE /Y"});
	SelectInterpreter();
	EXPECT_EQ(InterpreterPath, "C:\\WORK\\COMMAND.COM");
	EXPECT_EQ(InterpreterOptions, "");
}

} // namespace
