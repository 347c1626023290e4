// The interpreter's one-program /C lines as Korvel starts them without it: the program
// and arguments the interpreter itself would start, and every line it must see to itself.
#include "command/direct.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/program.h"
#include "tests/support/temp_drive.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{

class StartFinalCommandTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		for (const char *program : {"bin/unzip", "TOOLS/ARC.EXE"}) {
			Write(program, "#!/bin/sh\nexit 0\n");
			::chmod(Host(program).c_str(), 0755);
		}
		Write("RUN.BAT", "@echo off\r\n");
		Write("IN/A.ZIP", "PK");
		Write("D/A.ARC", "");
		testsupport::MakeHostDir(Host("D"));
		platform::MapDrive('D', Host("D"));
		platform::SetEnvironment({"PATH=" + Host("bin"), "COMSPEC=Z:\\COMMAND.COM"});
	}

	// A run of the interpreter as Exec prepares it: the tail split at blanks.
	platform::HostRun InterpreterRun(const std::vector<std::string> &arguments) const
	{
		platform::HostRun run;
		run.program = "/opt/korvel/z/COMMAND.COM";
		run.arguments = arguments;
		run.environment = platform::Environment();
		run.directory = root_;
		return run;
	}
};

TEST_F(StartFinalCommandTest, OneFoundProgramIsStartedWithItsHostArguments)
{
	struct Case {
		std::vector<std::string> arguments;
		std::string program; // below the scratch directory
		std::vector<std::string> want;
	};
	const std::vector<Case> cases = {
	    {{"/C", "UNZIP", "-o", "-j", "C:\\IN\\A.ZIP", "*.*"},
	     "bin/unzip",
	     {"-o", "-j", Host("IN/A.ZIP"), "*.*"}},
	    {{"/E:512", "/c", "@unzip", "-v"}, "bin/unzip", {"-v"}},
	    {{"/C", "C:\\TOOLS\\ARC.EXE", "x", "D:\\A.ARC"},
	     "TOOLS/ARC.EXE",
	     {"x", Host("D/A.ARC")}},
	    {{"/CTOOLS\\ARC", "e"}, "TOOLS/ARC.EXE", {"e"}},
	};
	for (const Case &c : cases) {
		platform::HostRun run = InterpreterRun(c.arguments);
		ASSERT_TRUE(StartFinalCommand(run)) << c.arguments[1];
		EXPECT_EQ(run.program, Host(c.program)) << c.arguments[1];
		EXPECT_EQ(run.arguments, c.want) << c.arguments[1];
		EXPECT_EQ(run.environment, platform::Environment());
		EXPECT_EQ(run.directory, root_);
	}
}

TEST_F(StartFinalCommandTest, WhatTheInterpreterMustDoItselfIsLeftToIt)
{
	const std::vector<std::vector<std::string>> lines = {
	    {"UNZIP", "-v"},                        // no /C: the usage text
	    {"/C"},                                 // nothing to run
	    {"/C", "REM", "UNZIP"},                 // a remark
	    {"/C", ":LABEL"},                       // a label
	    {"/C", "ECHO", "UNZIP"},                // an internal command
	    {"/C", "IF", "EXIST", "A", "UNZIP"},    // a command that runs another
	    {"/C", "RUN.BAT"},                      // a batch file
	    {"/C", "RUN"},                          // found as a batch file
	    {"/C", "MISSING", "-v"},                // its message
	    {"/C", "UNZIP", "-v", ">OUT.TXT"},      // a redirection
	    {"/C", "UNZIP", "<IN.TXT"},             // and of the input
	    {"/C", "UNZIP", "-v", "|", "MORE"},     // a pipe
	    {"/C", "UNZIP", std::string(260, 'x')}, // too long a line
	};
	for (const std::vector<std::string> &arguments : lines) {
		platform::HostRun run = InterpreterRun(arguments);
		const platform::HostRun before = run;
		EXPECT_FALSE(StartFinalCommand(run)) << arguments.back();
		EXPECT_EQ(run.program, before.program);
		EXPECT_EQ(run.arguments, before.arguments);
	}
}

// The interpreter starts afresh: its drives from its own environment, in the host
// directory, every other drive at its root. Where Korvel's state differs, the interpreter
// runs.
TEST_F(StartFinalCommandTest, AStartThatWouldSeeOtherDirectoriesIsLeftToTheInterpreter)
{
	const std::vector<std::string> unzip = {"/C", "UNZIP", "-v"};
	{
		platform::HostRun run = InterpreterRun(unzip);
		run.environment.emplace_back("KORVEL_DRIVE_E=/");
		EXPECT_FALSE(StartFinalCommand(run));
	}
	testsupport::MakeHostDir(Host("D/SUB"));
	ASSERT_EQ(dos::ChangeDirectory("D:\\SUB"), dos::Error::None);
	{
		platform::HostRun run = InterpreterRun(unzip);
		EXPECT_FALSE(StartFinalCommand(run));
	}
	ASSERT_EQ(dos::ChangeDirectory("D:\\"), dos::Error::None);
	{
		// C:\D is where D: begins: a fresh start there would be on D:.
		ASSERT_EQ(dos::ChangeDirectory("C:\\D"), dos::Error::None);
		platform::HostRun run = InterpreterRun(unzip);
		EXPECT_FALSE(StartFinalCommand(run));
	}
	{
		// Through a link: a fresh start would be in the directory it leads to.
		ASSERT_EQ(::symlink(Host("IN").c_str(), Host("LINK").c_str()), 0);
		ASSERT_EQ(dos::ChangeDirectory("C:\\LINK"), dos::Error::None);
		platform::HostRun run = InterpreterRun(unzip);
		EXPECT_FALSE(StartFinalCommand(run));
	}
	ASSERT_EQ(dos::ChangeDirectory("C:\\"), dos::Error::None);
	{
		// A drive mapped to a relative directory, which a fresh start takes from its own
		// start directory.
		std::vector<std::string> env = platform::Environment();
		env.emplace_back("KORVEL_DRIVE_E=D");
		platform::SetEnvironment(env);
		platform::HostRun run = InterpreterRun(unzip);
		EXPECT_FALSE(StartFinalCommand(run));
		env.back() = "KORVEL_DRIVE_E=" + Host("D");
		platform::SetEnvironment(env);
		run = InterpreterRun(unzip);
		EXPECT_TRUE(StartFinalCommand(run));
	}
}

} // namespace
