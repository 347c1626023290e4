// Start-up: drives from the environment, the current drive from the host's current
// directory, the program's path, command tail and environment.
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/program.h"
#include "platform/host/process.h"
#include "platform/host/supervise.h"
#include "platform/start/startup.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_drive.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern char **environ;

namespace
{

using testsupport::MakeHostDir;
using testsupport::TempDriveTest;

std::string RealPath(const std::string &p)
{
	char buf[PATH_MAX];
	return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Runs Start with a chosen environment and current directory, and puts both back.
class StartTest : public TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		for (char **e = environ; *e; ++e) {
			saved_env_.emplace_back(*e);
		}
		char buf[PATH_MAX];
		saved_cwd_ = ::getcwd(buf, sizeof buf) ? buf : "/";
		for (const std::string &entry : saved_env_) {
			const std::string name = entry.substr(0, entry.find('='));
			if (name.rfind("KORVEL_", 0) == 0) {
				::unsetenv(name.c_str());
			}
		}
	}
	void TearDown() override
	{
		::clearenv();
		for (const std::string &entry : saved_env_) {
			const auto eq = entry.find('=');
			::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
		}
		(void)::chdir(saved_cwd_.c_str());
		TempDriveTest::TearDown();
	}
	bool StartIn(const std::string &host_dir, std::vector<std::string> args,
	             const platform::StartOptions &options = {})
	{
		if (::chdir(host_dir.c_str()) != 0) {
			ADD_FAILURE() << "cannot enter " << host_dir;
			return false;
		}
		std::vector<char *> argv;
		for (std::string &a : args) {
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		return platform::Start(static_cast<int>(args.size()), argv.data(), options);
	}
	std::string EnvValue(std::string_view name)
	{
		for (const std::string &e : platform::Environment()) {
			if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
			    e[name.size()] == '=') {
				return e.substr(name.size() + 1);
			}
		}
		return "<none>";
	}

	std::vector<std::string> saved_env_;
	std::string saved_cwd_;
};

TEST_F(StartTest, CurrentDriveHasTheLongestRootHoldingTheDirectory)
{
	MakeHostDir(Host("fido/nl"));
	::setenv("KORVEL_DRIVE_C", root_.c_str(), 1);
	::setenv("KORVEL_DRIVE_D", Host("fido").c_str(), 1);
	ASSERT_TRUE(StartIn(Host("fido/nl"), {"korvel", "nodediff.341", "nodelist.334"}));
	EXPECT_EQ(dos::GetCurrentDrive(), 3);
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "NL");
	EXPECT_EQ(dos::GetCurrentDirectory(3).value, "");
	EXPECT_EQ(platform::CommandTail(), "nodediff.341 nodelist.334");
}

TEST_F(StartTest, WithoutMappingsCIsTheHostRoot)
{
	ASSERT_TRUE(StartIn(root_, {"korvel"}));
	EXPECT_EQ(platform::DriveRoot('C'), "/");
	EXPECT_EQ(dos::GetCurrentDrive(), 2);
	EXPECT_EQ(RealPath(dos::HostPathOf(".").value), RealPath(root_));
	EXPECT_EQ(platform::CommandTail(), "");
}

TEST_F(StartTest, FailsWhenNoDriveHoldsTheDirectory)
{
	MakeHostDir(Host("mapped"));
	MakeHostDir(Host("elsewhere"));
	::setenv("KORVEL_DRIVE_C", Host("mapped").c_str(), 1);
	testing::internal::CaptureStderr();
	EXPECT_FALSE(StartIn(Host("elsewhere"), {"korvel"}));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("is on no mapped drive"), std::string::npos) << err;
	EXPECT_EQ(err.find('\n'), err.size() - 1); // one line
}

TEST_F(StartTest, ProgramPathIsThePathItWasStartedByOnlyBesideItsConfiguration)
{
	MakeHostDir(Host("fido/nl"));
	MakeHostDir(Host("usr/bin"));
	char exe[PATH_MAX];
	const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
	ASSERT_GT(n, 0);
	exe[n] = '\0';
	ASSERT_EQ(::symlink(exe, Host("fido/korvel.exe").c_str()), 0);
	ASSERT_EQ(::symlink(exe, Host("usr/bin/korvel").c_str()), 0);
	Write("fido/korvel.cfg", "INBOUND=IN\r\n");
	::setenv("KORVEL_DRIVE_C", root_.c_str(), 1);
	// Started by a path beside its configuration: the link itself, not its target.
	ASSERT_TRUE(StartIn(Host("fido"), {"./korvel.exe"}));
	EXPECT_EQ(platform::ProgramPath(), "C:\\FIDO\\KORVEL.EXE");
	ASSERT_TRUE(StartIn(Host("fido/nl"), {"../korvel.exe"}));
	EXPECT_EQ(platform::ProgramPath(), "C:\\FIDO\\KORVEL.EXE");
	// A full path into a directory without it (a system-wide install), found along PATH,
	// or a file on no mapped drive: KORVEL.EXE in the start directory.
	struct Case {
		const char *start;
		std::string argv0;
		const char *program_path;
	} cases[] = {
	    {"fido", Host("usr/bin/korvel"), "C:\\FIDO\\KORVEL.EXE"},
	    {"fido/nl", "korvel", "C:\\FIDO\\NL\\KORVEL.EXE"},
	    {"", "korvel", "C:\\KORVEL.EXE"},
	    {"fido", exe, "C:\\FIDO\\KORVEL.EXE"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.argv0 + " in " + c.start);
		ASSERT_TRUE(StartIn(Host(c.start), {c.argv0}));
		EXPECT_EQ(platform::ProgramPath(), c.program_path);
	}
}

TEST_F(StartTest, KorvelHomeIsTheStartDirectoryAndTheHome)
{
	MakeHostDir(Host("fido"));
	MakeHostDir(Host("elsewhere"));
	MakeHostDir(Host("unmapped"));
	::setenv("KORVEL_DRIVE_C", Host("fido").c_str(), 1);
	::setenv("KORVEL_DRIVE_D", Host("elsewhere").c_str(), 1);
	platform::StartOptions korvel;
	korvel.home_setting = true;
	::setenv("KORVEL_HOME", Host("fido").c_str(), 1);
	// Even from a directory on no mapped drive, as cron may start it.
	ASSERT_TRUE(StartIn(Host("unmapped"), {"/usr/bin/korvel"}, korvel));
	EXPECT_EQ(platform::ProgramPath(), "C:\\KORVEL.EXE");
	EXPECT_EQ(dos::GetCurrentDrive(), 2);
	// The other programs leave it alone.
	ASSERT_TRUE(StartIn(Host("elsewhere"), {"korvel"}));
	EXPECT_EQ(platform::ProgramPath(), "D:\\KORVEL.EXE");

	for (const std::string &bad : {Host("missing"), Host("unmapped"), std::string()}) {
		SCOPED_TRACE(bad);
		::setenv("KORVEL_HOME", bad.c_str(), 1);
		testing::internal::CaptureStderr();
		EXPECT_FALSE(StartIn(Host("fido"), {"korvel"}, korvel));
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("KORVEL_HOME=" + bad + " is "), std::string::npos) << err;
	}
}

TEST_F(StartTest, EnvironmentGetsAComspecOnlyWhenMissing)
{
	::unsetenv("COMSPEC");
	::setenv("KORVEL_DRIVE_C", root_.c_str(), 1);
	::setenv("SOMETHING", "kept as is", 1);
	ASSERT_TRUE(StartIn(root_, {"korvel"}));
	EXPECT_EQ(EnvValue("COMSPEC"), "Z:\\COMMAND.COM");
	EXPECT_EQ(EnvValue("SOMETHING"), "kept as is");
	::setenv("COMSPEC", "C:\\DOS\\SHELL.COM", 1);
	ASSERT_TRUE(StartIn(root_, {"korvel"}));
	EXPECT_EQ(EnvValue("COMSPEC"), "C:\\DOS\\SHELL.COM");
}

// The build and install layouts themselves are tried end to end (tests/e2e); here no
// interpreter directory lies beside the test program.
TEST_F(StartTest, ZIsTheInterpreterDirectoryUnlessMapped)
{
	::setenv("KORVEL_DRIVE_C", root_.c_str(), 1);
	ASSERT_TRUE(StartIn(root_, {"korvel"}));
	EXPECT_EQ(platform::DriveRoot('Z'), "");
	char exe[PATH_MAX];
	const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
	ASSERT_GT(n, 0);
	const std::string path(exe, static_cast<std::size_t>(n));
	platform::StartOptions interpreter;
	interpreter.name = "COMMAND.COM";
	interpreter.with_console = false;
	interpreter.z_is_own_directory = true;
	ASSERT_TRUE(StartIn(root_, {"COMMAND.COM"}, interpreter));
	EXPECT_EQ(platform::DriveRoot('Z'), path.substr(0, path.rfind('/')));
	MakeHostDir(Host("z"));
	::setenv("KORVEL_DRIVE_Z", Host("z").c_str(), 1);
	::setenv("KORVEL_DRIVE_Q", Host("z/").c_str(), 1);
	ASSERT_TRUE(StartIn(root_, {"korvel"}));
	EXPECT_EQ(platform::DriveRoot('Z'), Host("z"));
	EXPECT_EQ(platform::DriveRoot('Q'), Host("z"));
	EXPECT_FALSE(dos::DriveIsMapped(1));
}

// A launcher that ignores SIGCHLD (which an exec keeps) would have every child reaped
// by the kernel unseen: the wait for it would find no child, a supervised run would wait
// out the whole timeout and an unsupervised one would take any status for an exit 0.
TEST_F(StartTest, ChildrenAreWaitedForEvenWhenStartedWithSigchldIgnored)
{
	struct Case {
		const char *name;
		bool supervised;
		const char *program;
		const char *end; // HostEnd, code, timed out
	};
	const Case cases[] = {
	    {"supervised, exit 0", true, "/bin/true", "0 0 0"},
	    {"supervised, exit 1", true, "/bin/false", "0 1 0"},
	    {"unsupervised, exit 1", false, "/bin/false", "0 1 0"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const auto ended = testsupport::RunInChild([&] {
			std::signal(SIGCHLD, SIG_IGN);
			if (!StartIn(root_, {"korvel"}, {.with_console = false})) {
				return 3;
			}
			platform::SuperviseChildren({c.supervised, 5, 500});
			platform::HostRun run;
			run.program = c.program;
			run.directory = root_;
			const auto start = std::chrono::steady_clock::now();
			const platform::HostOutcome o = platform::RunHostProgram(run);
			const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
			    std::chrono::steady_clock::now() - start);
			std::printf("%d %d %d", static_cast<int>(o.how), o.code,
			            platform::LastChildTimedOut() ? 1 : 0);
			return ms.count() < 3000 ? 0 : 4;
		});
		EXPECT_EQ(ended.exit_code, 0);
		EXPECT_EQ(ended.out, c.end);
	}
}

} // namespace
