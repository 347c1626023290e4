// COMMAND.COM running programs: its switches, the program search order, arguments turned
// into host paths and passed literally, redirections and pipes, exit codes and signals,
// and a real archiver run the way the automatic run starts one.
#include "platform/host/process.h"
#include "tests/e2e/command_fixture.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

using commandtest::ArgsScript;
using commandtest::CommandTest;

TEST_F(CommandTest, SwitchFormsAndTheUsageLine)
{
	EXPECT_EQ(Run({"/C", "ECHO", "hello"}).out, "hello\r\n");
	EXPECT_EQ(Run({"/c", "echo", "lower"}).out, "lower\r\n");
	EXPECT_EQ(Run({"/C", "@ECHO", "quiet"}).out, "quiet\r\n");
	EXPECT_EQ(Run({"/E:512", "/C", "ECHO", "after", "options"}).out, "after options\r\n");
	const auto usage = Run({});
	EXPECT_EQ(usage.exit_code, 1);
	EXPECT_EQ(usage.out, "Usage: COMMAND.COM [/E:nnn] /C command [arguments]\r\n");
	EXPECT_EQ(Run({"/E:512"}).exit_code, 1);
	// Korvel's screen dump setting, inherited by its children, is korvel's alone.
	EXPECT_EQ(usage.dump, "");

	testsupport::RunOptions outside;
	outside.env["KORVEL_DRIVE_C"] = Host("WORK/SUB");
	testsupport::MakeHostDir(Host("WORK/SUB"));
	const auto unmapped = Run({"/C", "VER"}, outside);
	EXPECT_EQ(unmapped.exit_code, 1);
	EXPECT_NE(unmapped.err.find("COMMAND.COM: the current directory"), std::string::npos);
}

TEST_F(CommandTest, SearchOrderInternalThenComExeBatThenDosPathThenHost)
{
	WriteScript("WORK/TOOL.COM", "echo com\n");
	WriteScript("WORK/TOOL.EXE", "echo exe\n");
	Write("WORK/TOOL.BAT", "@ECHO bat\r\n");
	Write("WORK/ECHO.BAT", "@VER\r\n");
	EXPECT_EQ(Run({"/C", "ECHO", "internal"}).out, "internal\r\n");
	EXPECT_EQ(Run({"/C", "tool"}).out, "com\n");
	::unlink(Host("WORK/TOOL.COM").c_str());
	EXPECT_EQ(Run({"/C", "TOOL"}).out, "exe\n");
	::unlink(Host("WORK/TOOL.EXE").c_str());
	EXPECT_EQ(Run({"/C", "TOOL"}).out, "bat\r\n");
	::unlink(Host("WORK/TOOL.BAT").c_str());

	// A DOS PATH: drive letters and semicolons; the earlier entry wins.
	Write("BIN1/TOOL.BAT", "@ECHO first\r\n");
	WriteScript("BIN2/TOOL.COM", "echo second\n");
	testsupport::RunOptions dos_path;
	dos_path.env["PATH"] = "C:\\NONE;C:\\BIN1\\;C:\\BIN2";
	EXPECT_EQ(Run({"/C", "TOOL"}, dos_path).out, "first\r\n");

	// Host programs: by name without regard to case, in the named directory or along
	// the host PATH, with or without .EXE.
	WriteScript("HOST/mytool", "echo host $1\n");
	EXPECT_EQ(Run({"/C", "C:\\HOST\\MYTOOL.EXE", "x"}).out, "host x\n");
	EXPECT_EQ(Run({"/C", "C:\\HOST\\MyTool", "y"}).out, "host y\n");
	testsupport::RunOptions host_path;
	host_path.env["PATH"] = "relative:" + Host("HOST");
	EXPECT_EQ(Run({"/C", "MYTOOL", "z"}, host_path).out, "host z\n");
	// The usual spellings along the whole PATH come first: a lower-case unzip in a later
	// directory before a mixed-case one in an earlier one, which is found when alone.
	WriteScript("HOST1/UnZip", "echo mixed\n");
	WriteScript("HOST2/unzip", "echo lower\n");
	testsupport::RunOptions two_dirs;
	two_dirs.env["PATH"] = Host("HOST1") + ":" + Host("HOST2");
	EXPECT_EQ(Run({"/C", "UNZIP"}, two_dirs).out, "lower\n");
	::unlink(Host("HOST2/unzip").c_str());
	EXPECT_EQ(Run({"/C", "UNZIP"}, two_dirs).out, "mixed\n");
	// Not along the host PATH, and not in the current directory for a bare name.
	WriteScript("WORK/hostonly", "echo ran\n");
	const auto missing = Run({"/C", "hostonly"});
	EXPECT_EQ(missing.out, "hostonly: Bad command or file name\r\n");
	EXPECT_EQ(missing.exit_code, 1);
	// No PATH at all (a bare environment): the system's directories are searched.
	testsupport::RunOptions no_path;
	no_path.unset_env.push_back("PATH");
	EXPECT_EQ(Run({"/C", "TRUE"}, no_path).exit_code, 0);
	EXPECT_EQ(Run({"/C", "FALSE"}, no_path).exit_code, 1);
}

TEST_F(CommandTest, DosPathArgumentsBecomeHostPathsAndEveryCharacterIsLiteral)
{
	WriteScript("BIN/ARGS.COM", ArgsScript);
	testsupport::MakeHostDir(Host("WORK/SUB"));
	Write("WORK/nodelist.334", "x");
	const auto r = Run({"/C", "C:\\BIN\\ARGS", "C:\\WORK\\NODELIST.334", "SUB\\NEW.TXT", "-o",
	                    "*.*", "/Q", "C:"});
	EXPECT_EQ(r.out, "[" + Host("WORK/nodelist.334") + "]\n[" + Host("WORK/SUB/NEW.TXT") +
	                     "]\n[-o]\n[*.*]\n[/Q]\n[" + Host("WORK") + "]\n");

	// Shell syntax in a name reaches the program as one literal argument; no shell ran.
	const std::string nasty = "A&B$C`D`(E);F'G\"H%PATH%I$(touch${IFS}PWNED)";
	Write("WORK/" + nasty, "");
	const auto literal = Run({"/C", "C:\\BIN\\ARGS", nasty, "C:\\WORK\\" + nasty});
	EXPECT_EQ(literal.out, "[" + nasty + "]\n[" + Host("WORK/" + nasty) + "]\n");
	EXPECT_FALSE(Exists("WORK/PWNED"));
}

TEST_F(CommandTest, RedirectionsAndAPipeThroughATemporaryFile)
{
	WriteScript("BIN/UPPER.COM", "tr a-z A-Z\n");
	Write("WORK/IN.TXT", "from a file\n");
	EXPECT_EQ(Run({"/C", "ECHO", "one", ">OUT.TXT"}).out, "");
	EXPECT_EQ(Run({"/C", "ECHO", "two", ">>OUT.TXT"}).out, "");
	EXPECT_EQ(Read("WORK/OUT.TXT"), "one \r\ntwo \r\n");
	EXPECT_EQ(Run({"/C", "C:\\BIN\\UPPER", "<IN.TXT"}).out, "FROM A FILE\n");
	// Errors go to standard output too, so that >NUL silences them.
	const auto silenced = Run({"/C", "NOSUCH", ">NUL"});
	EXPECT_EQ(silenced.out, "");
	EXPECT_EQ(silenced.exit_code, 1);

	testsupport::MakeHostDir(Host("TMP"));
	testsupport::RunOptions temp;
	temp.env["TEMP"] = "C:\\TMP";
	const auto piped = Run(
	    {"/C", "ECHO", "piped", "|", "C:\\BIN\\UPPER", "|", "C:\\BIN\\UPPER", ">P.TXT"}, temp);
	EXPECT_EQ(piped.out, "");
	EXPECT_EQ(Read("WORK/P.TXT"), "PIPED \r\n");
	EXPECT_TRUE(std::filesystem::is_empty(Host("TMP")));
	// Without a usable TEMP the current directory holds the pipe's file, for a while.
	temp.env["TEMP"] = "C:\\NOSUCH";
	EXPECT_EQ(Run({"/C", "ECHO", "x", "|", "C:\\BIN\\UPPER"}, temp).out, "X \r\n");
	EXPECT_FALSE(Exists("WORK/PIPE0000.TMP"));

	EXPECT_EQ(Run({"/C", "ECHO", "x", ">"}).out, "Syntax error\r\n");
	EXPECT_EQ(Run({"/C", "ECHO", "x", ">A", ">B"}).exit_code, 1);
}

TEST_F(CommandTest, ExitCodesAndSignals)
{
	WriteScript("BIN/THREE.COM", "exit 3\n");
	WriteScript("BIN/KILLED.COM", "kill -TERM $$\n");
	EXPECT_EQ(Run({"/C", "C:\\BIN\\THREE"}).exit_code, 3);
	EXPECT_EQ(Run({"/C", "DEL", "NOFILE.TXT"}).exit_code, 1);
	EXPECT_EQ(Run({"/C", "ECHO", "ok"}).exit_code, 0);
	EXPECT_EQ(Run({"/C", "EXIT", "9"}).exit_code, 9);
	// The interpreter ends the way its child ended.
	EXPECT_EQ(Run({"/C", "C:\\BIN\\KILLED"}).exit_code, 128 + SIGTERM);
	Write("BIN/NOTHOST.EXE", "MZ not a host program");
	::chmod(Host("BIN/NOTHOST.EXE").c_str(), 0755);
	const auto r = Run({"/C", "C:\\BIN\\NOTHOST"});
	EXPECT_EQ(r.out, "Cannot execute C:\\BIN\\NOTHOST.EXE\r\n");
	EXPECT_EQ(r.exit_code, 1);
}

// The one command of a /C line becomes the interpreter's process: its parent is the
// interpreter's. A command that a FOR, an IF, a pipe or a batch file runs has commands after
// it, and runs as a child.
TEST_F(CommandTest, TheLastCommandTakesOverTheInterpretersProcess)
{
	WriteScript("BIN/PARENT.COM", "echo parent $PPID\n");
	Write("WORK/TWICE.BAT", "@C:\\BIN\\PARENT\r\n@C:\\BIN\\PARENT\r\n");
	const std::string ours = "parent " + std::to_string(::getpid()) + "\n";
	const auto alone = Run({"/C", "C:\\BIN\\PARENT", ">OUT.TXT"});
	EXPECT_EQ(alone.exit_code, 0);
	EXPECT_EQ(Read("WORK/OUT.TXT"), ours);

	const std::vector<std::vector<std::string>> with_more = {
	    {"/C", "FOR", "%A", "IN", "(1", "2)", "DO", "C:\\BIN\\PARENT"},
	    {"/C", "IF", "EXIST", "TWICE.BAT", "C:\\BIN\\PARENT"},
	    {"/C", "C:\\BIN\\PARENT", "|", "C:\\BIN\\PARENT"},
	    {"/C", "TWICE"},
	};
	for (const auto &args : with_more) {
		const auto r = Run(args);
		EXPECT_EQ(r.exit_code, 0) << args[1];
		EXPECT_NE(r.out.find("parent "), std::string::npos) << args[1];
		EXPECT_EQ(r.out.find(ours), std::string::npos) << args[1] << ": " << r.out;
	}
	const std::string twice = Run({"/C", "TWICE"}).out;
	EXPECT_EQ(std::count(twice.begin(), twice.end(), '\n'), 2) << twice;
}

// The automatic run unpacks an inbound archive in its work directory this way.
TEST_F(CommandTest, RealUnzipRunAsTheAutomaticRunStartsIt)
{
	testsupport::MakeHostDir(Host("WORK/!99"));
	Write("SRC/NODEDIFF.341", ";A Friday, December 8, 2026 -- Day number 341 : 12345\r\n");
	platform::HostRun zip;
	zip.program = "/usr/bin/zip";
	zip.arguments = {"-q", "-j", Host("WORK/!99/NODEDIFF.Z12"), Host("SRC/NODEDIFF.341")};
	zip.environment = {"PATH=/usr/bin:/bin"};
	zip.directory = root_;
	ASSERT_EQ(platform::RunHostProgram(zip).code, 0);
	testsupport::RunOptions in_work;
	in_work.cwd_relative = "WORK/!99";
	const auto r = Run({"/C", "unzip", "-o", "C:\\WORK\\!99\\NODEDIFF.Z12", "*.*"}, in_work);
	EXPECT_EQ(r.exit_code, 0) << r.out;
	EXPECT_EQ(Read("WORK/!99/NODEDIFF.341"), Read("SRC/NODEDIFF.341"));
}

} // namespace
