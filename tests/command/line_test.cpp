// The interpreter's text handling: its own switches, command words and internal names,
// batch expansion, DOS path arguments, rename patterns and the host PATH.
#include "command/line.h"

#include <gtest/gtest.h>

namespace
{

// Each parsing function is given text and its returned parts are compared, mostly row by row from
// a table whose input is printed when a row fails. The tests share no state and touch no files, so
// they can run in any order. In one place a result feeds the next function: the command that
// ParseFor finds goes on to SubstituteVariable.
TEST(Invocation, SwitchFormsAndIgnoredOptions)
{
	struct Case {
		std::string_view tail;
		bool has_command;
		std::string_view command;
	};
	// Whatever stands before /C is passed over, and the command may follow it without a blank.
	// has_command tells a bare /C from a line that has none, as the command is empty in both.
	const Case cases[] = {
	    {"/C unzip -o A.ZIP *.*", true, "unzip -o A.ZIP *.*"},
	    {"/c RUN.BAT 1 2", true, "RUN.BAT 1 2"},
	    {"/E:512 /C VER", true, "VER"},
	    {"C:\\ /P /c VER", true, "VER"},
	    {"/CVER", true, "VER"},
	    {"/C", true, ""},
	    {"", false, ""},
	    {"/E:512", false, ""},
	    {"VER", false, ""},
	};
	for (const Case &c : cases) {
		const Invocation inv = ParseInvocation(c.tail);
		EXPECT_EQ(inv.has_command, c.has_command) << c.tail;
		EXPECT_EQ(inv.command, c.command) << c.tail;
	}
}

TEST(SplitCommand, InternalNamesEndAtBlanksOrDelimiters)
{
	struct Case {
		std::string_view line;
		Internal internal;
		std::string_view name;
		std::string_view tail;
	};
	// The tail keeps the blank or delimiter that ended the name: "CD.." gives "CD" and "..". A
	// delimiter ends only an internal name, so C:\BIN\TOOL stays whole and ECHOX is not taken for
	// ECHO.
	const Case cases[] = {
	    {"  echo hello", Internal::Echo, "echo", " hello"},
	    {"ECHO.", Internal::Echo, "ECHO", "."},
	    {"CD..", Internal::Cd, "CD", ".."},
	    {"cd\\fido", Internal::Cd, "cd", "\\fido"},
	    {"CHDIR x", Internal::Cd, "CHDIR", " x"},
	    {"RENAME A B", Internal::Ren, "RENAME", " A B"},
	    {"REN A B", Internal::Ren, "REN", " A B"},
	    {"ERASE *.BAK", Internal::Del, "ERASE", " *.BAK"},
	    {"d:", Internal::Drive, "d:", ""},
	    {"ECHOX hi", Internal::None, "ECHOX", " hi"},
	    {"unzip -o", Internal::None, "unzip", " -o"},
	    {"C:\\BIN\\TOOL", Internal::None, "C:\\BIN\\TOOL", ""},
	    {"", Internal::None, "", ""},
	};
	for (const Case &c : cases) {
		const Command cmd = SplitCommand(c.line);
		EXPECT_EQ(cmd.internal, c.internal) << c.line;
		EXPECT_EQ(cmd.name, c.name) << c.line;
		EXPECT_EQ(cmd.tail, c.tail) << c.line;
	}
}

TEST(ExpandBatchLine, ParametersVariablesAndLiteralPercents)
{
	// The first entry stands for %0, the name of the batch file itself.
	const std::vector<std::string> params{"RUN", "A%1", "B"};
	const auto lookup = [](std::string_view name) -> std::string {
		return name == "FOO" ? "bar" : "";
	};
	struct Case {
		std::string_view line;
		std::string_view expanded;
	};
	// %3 is beyond the parameters and becomes nothing, which leaves the blank after B. A percent
	// sign that opens no parameter or closed name stays as it is.
	const Case cases[] = {
	    {"ECHO %0 %1 %2 %3", "ECHO RUN A%1 B "}, // a substituted text is not expanded again
	    {"ECHO %FOO%-%NONE%-", "ECHO bar--"},
	    {"FOR %%f IN (*.*) DO", "FOR %f IN (*.*) DO"},
	    {"50% off", "50% off"},
	    {"trailing %", "trailing %"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(ExpandBatchLine(c.line, params, lookup), c.expanded) << c.line;
	}
}

TEST(Arguments, DosPathsAndPipes)
{
	EXPECT_TRUE(IsDosPathArgument("C:\\WORK\\!99\\NODEDIFF.Z12"));
	EXPECT_TRUE(IsDosPathArgument("d:file"));
	EXPECT_TRUE(IsDosPathArgument("sub\\x"));
	EXPECT_FALSE(IsDosPathArgument("-o"));
	EXPECT_FALSE(IsDosPathArgument("*.*"));
	EXPECT_FALSE(IsDosPathArgument("/Q"));
	// A drive is a letter before the colon, so a digit does not make a path.
	EXPECT_FALSE(IsDosPathArgument("1:x"));
	// A run of blanks makes no empty words, while pipes leave the blanks around each part.
	EXPECT_EQ(SplitWords(" a\tb  c "), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(SplitPipes("a | b|c"), (std::vector<std::string>{"a ", " b", "c"}));
}

TEST(MapNamePattern, WildcardsKeepTheFilesCharacters)
{
	struct Case {
		std::string_view pattern, name, mapped;
	};
	// A question mark past the end of the name adds nothing: with "X?.T*" on A.TXT, X replaces A,
	// the mark finds no second character, T is literal and the star brings XT. An empty extension
	// in the pattern drops the file's own, dot included.
	const Case cases[] = {
	    {"*.BAK", "NODELIST.341", "NODELIST.BAK"},
	    {"*.*", "A.TXT", "A.TXT"},
	    {"??X.*", "ABC.D", "ABX.D"},
	    {"NEW", "OLD.TXT", "NEW"},
	    {"*.", "A.TXT", "A"},
	    {"X?.T*", "A.TXT", "X.TXT"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(MapNamePattern(c.pattern, c.name), c.mapped)
		    << c.pattern << " " << c.name;
	}
}

TEST(HostPathEntries, OnlyAbsoluteDirectories)
{
	// The empty entry, "." and "bin" are dropped since they would depend on the current directory.
	// The rest keep their order.
	EXPECT_EQ(HostPathEntries("/usr/bin::.:bin:/bin"),
	          (std::vector<std::string>{"/usr/bin", "/bin"}));
	EXPECT_TRUE(HostPathEntries("").empty());
}

} // namespace

namespace
{

TEST(BatchLines, CrLfOrLfUpToACtrlZ)
{
	// The literal is in two parts because D is a hexadecimal digit and would be read into the \x1A
	// escape. D is after the Ctrl-Z and must not appear, and the line end after C opens no empty
	// fourth line.
	EXPECT_EQ(BatchLines("A\r\nB\nC\r\n\x1A"
	                     "D\r\n"),
	          (std::vector<std::string>{"A", "B", "C"}));
	// An empty first line is kept, and a last line counts without its line end.
	EXPECT_EQ(BatchLines("\r\nlast"), (std::vector<std::string>{"", "last"}));
	EXPECT_TRUE(BatchLines("").empty());
}

TEST(ParseIf, TheThreeTestsAndTheirSyntaxErrors)
{
	using Test = IfClause::Test;
	struct Case {
		std::string_view tail;
		bool ok, negate;
		Test test;
		int level;
		std::string_view left, right, command;
	};
	// Quotes stay part of the compared texts, while blanks around == are dropped. A test with no
	// command after it is a syntax error, as is a single equals sign.
	const Case cases[] = {
	    {" ERRORLEVEL 2 GOTO X", true, false, Test::ErrorLevel, 2, "", "", "GOTO X"},
	    {" not errorlevel 1 ECHO ok", true, true, Test::ErrorLevel, 1, "", "", "ECHO ok"},
	    {" EXIST C:\\IN\\*.Z* DEL X", true, false, Test::Exist, 0, "C:\\IN\\*.Z*", "", "DEL X"},
	    {" \"%1\"==\"\" GOTO END", true, false, Test::Equal, 0, "\"%1\"", "\"\"", "GOTO END"},
	    {" NOT a == b ECHO x", true, true, Test::Equal, 0, "a", "b", "ECHO x"},
	    {" ERRORLEVEL x ECHO", false, false, Test::ErrorLevel, 0, "", "", ""},
	    {" ERRORLEVEL 1", false, false, Test::ErrorLevel, 1, "", "", ""},
	    {" EXIST", false, false, Test::Exist, 0, "", "", ""},
	    {" a=b ECHO x", false, false, Test::Equal, 0, "", "", ""},
	};
	for (const Case &c : cases) {
		const IfClause clause = ParseIf(c.tail);
		EXPECT_EQ(clause.ok, c.ok) << c.tail;
		// After a syntax error the other members are not compared, so their columns are fillers.
		if (!c.ok) {
			continue;
		}
		EXPECT_EQ(clause.negate, c.negate) << c.tail;
		EXPECT_EQ(clause.test, c.test) << c.tail;
		EXPECT_EQ(clause.level, c.level) << c.tail;
		EXPECT_EQ(clause.left, c.left) << c.tail;
		EXPECT_EQ(clause.right, c.right) << c.tail;
		EXPECT_EQ(clause.command, c.command) << c.tail;
	}
}

TEST(ParseFor, SetCommandAndSubstitution)
{
	const ForClause clause = ParseFor(" %f in (*.ZIP,A;B  C) do COPY %f %f.BAK");
	ASSERT_TRUE(clause.ok);
	EXPECT_EQ(clause.variable, "%f");
	// Comma, semicolon and blanks all separate, and two blanks leave no empty entry.
	EXPECT_EQ(clause.set, (std::vector<std::string>{"*.ZIP", "A", "B", "C"}));
	EXPECT_EQ(clause.command, "COPY %f %f.BAK");
	// The value contains the variable itself: both places are replaced once and the inserted %f is
	// left alone.
	EXPECT_EQ(SubstituteVariable(clause.command, "%f", "X%fY"), "COPY X%fY X%fY.BAK");
	// Each of these lacks one part: the percent sign, IN, the opening bracket, DO, the command or
	// the closing bracket.
	for (const std::string_view bad : {" f IN (A) DO X", " %f ON (A) DO X", " %f IN A DO X",
	                                   " %f IN (A) X", " %f IN (A) DO", " %f IN (A DO X"}) {
		EXPECT_FALSE(ParseFor(bad).ok) << bad;
	}
}

} // namespace
