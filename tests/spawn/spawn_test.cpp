#include "child_fixture.h"
#include "platform/rtl/rtl.h"
#include "spawn/env.h"
#include "spawn/run_swapped.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

using spawntest::ChildTest;
using spawntest::Trace;

class SpawnRunTest : public ChildTest
{
protected:
	int Spawn(const std::string &program, const std::string &params, uint16_t flags = 0x0207,
	          uint16_t memory = 0xFFFF)
	{
		return SpawnProgram(String255(program), String255(params), flags, memory, true);
	}
};

TEST_F(SpawnRunTest, ChildStatusAndExitCodes)
{
	struct Case {
		const char *params;
		int result;
	} cases[] = {
	    {"-exit 0", 0x0000},    {"-exit 3", 0x0003},
	    {"-exit 255", 0x00FF},  {"-signal 2", 0x0102},
	    {"-signal 15", 0x020F}, {"-signal 8", 0x0208}, // a division by zero
	};
	for (const Case &c : cases) {
		const auto before = Trace();
		const auto files = Files();
		EXPECT_EQ(Spawn("PROBE", c.params), c.result) << c.params;
		EXPECT_EQ(SwapInfo.SwapMedium, MediumEms) << c.params;
		EXPECT_NE(Report().find("arg:-exit\n") == std::string::npos &&
		              Report().find("arg:-signal\n") == std::string::npos,
		          true)
		    << c.params;
		ExpectNothingLeft(before, files, c.params);
	}
}

} // namespace

namespace
{

TEST_F(SpawnRunTest, RedirectionsReachTheChild)
{
	Write("WORK/IN.TXT", "from the file\n");
	Write("WORK/OUT.TXT", "kept\n");
	const std::string work = Host("WORK");
	struct Case {
		const char *params;
		const char *fd1;     // what the child's standard output is
		const char *out_txt; // OUT.TXT afterwards
	} cases[] = {
	    {"-print hello >NUL", "/dev/null", "kept\n"},
	    {"-cat <IN.TXT >>OUT.TXT", "OUT.TXT", "kept\nfrom the file\n"},
	    {"-print new >OUT.TXT", "OUT.TXT", "new\n"},
	    {"-print more >>OUT.TXT", "OUT.TXT", "new\nmore\n"},
	};
	for (const Case &c : cases) {
		const auto before = Trace();
		const auto files = Files({"WORK/OUT.TXT"});
		EXPECT_EQ(Spawn("PROBE", c.params), 0) << c.params;
		const std::string report = Report();
		const std::string fd1 = c.fd1[0] == '/' ? c.fd1 : work + "/" + c.fd1;
		EXPECT_NE(report.find("fd1:" + fd1 + "\n"), std::string::npos) << report;
		// The redirections are taken out of the command tail.
		EXPECT_EQ(report.find("arg:<"), std::string::npos) << report;
		EXPECT_EQ(report.find("arg:>"), std::string::npos) << report;
		EXPECT_EQ(Read("WORK/OUT.TXT"), c.out_txt) << c.params;
		ExpectNothingLeft(before, files, c.params, {"WORK/OUT.TXT"});
	}
	// A new file is created for appending output, and standard error has its own.
	EXPECT_EQ(Spawn("PROBE", "-print x >>NEW.TXT >&ERR.TXT"), 0);
	EXPECT_EQ(Read("WORK/NEW.TXT"), "x\n");
	EXPECT_NE(Report().find("fd2:" + work + "/ERR.TXT\n"), std::string::npos);
}

TEST_F(SpawnRunTest, FailuresBeforeTheChildRuns)
{
	Write("WORK/X.BAT", "@echo off\n");
	Write("WORK/TEXT.EXE", "just text, no program\n");
	std::filesystem::permissions(Host("WORK/TEXT.EXE"), std::filesystem::perms::owner_all);
	Write("WORK/NOEXEC.EXE", "x");
	struct Case {
		const char *program;
		const char *params;
		int result;
	} cases[] = {
	    {"MISSING", "", 0x0200},
	    {"N:\\TOOL", "", 0x0206},               // a drive that is not ready
	    {"PROBE", "-cat <MISSING.TXT", 0x0602}, // the input file is not there
	    {"PROBE", "-cat <", 0x0600},            // no name after the operator
	    {"PROBE", "-print x >C:\\NO\\SUCH\\OUT.TXT", 0x0603},
	    {"PROBE", "<IN.TXT <IN.TXT", 0x0600}, // the same stream twice
	    {"TEXT", "", 0x030B},                 // not a host executable
	    {"NOEXEC", "", 0x0305},               // no permission to run it
	    {"X.BAT", "A B", 0x0207},             // no interpreter anywhere
	    {"", "/C DIR", 0x0207},
	};
	for (const Case &c : cases) {
		const auto before = Trace();
		const auto files = Files();
		EXPECT_EQ(Spawn(c.program, c.params), c.result) << c.program << " " << c.params;
		ExpectNothingLeft(before, files, std::string(c.program) + " " + c.params);
	}
	EXPECT_EQ(rtl::HeapInUse(), 0u);
}

TEST_F(SpawnRunTest, BatchFilesAndTheBareInterpreterRunThroughIt)
{
	Install("SHELL.EXE");
	Write("WORK/X.BAT", "@echo off\n");
	struct Case {
		const char *comspec;
		const char *program;
		const char *params;
		const char *args;
	} cases[] = {
	    {"C:\\SHELL.EXE /E:512", "X.BAT", "A B",
	     "arg:/E:512\narg:/c\narg:C:\\WORK\\X.BAT\narg:A\narg:B\n"},
	    {"C:\\SHELL.EXE", "X", "A", "arg:/c\narg:C:\\WORK\\X.BAT\narg:A\n"},
	    {"C:\\SHELL.EXE /E:512", "", "/C DIR", "arg:/E:512\narg:/C\narg:DIR\n"},
	};
	for (const Case &c : cases) {
		SetEnv({std::string("COMSPEC=") + c.comspec});
		InitChildExecution();
		EXPECT_EQ(Spawn(c.program, c.params), 0) << c.comspec;
		EXPECT_EQ(Report().substr(0, Report().find("cwd:")), c.args) << c.comspec;
	}
}

TEST_F(SpawnRunTest, TheChildGetsOnlyWhatItIsGiven)
{
	SetEnv({"PATH=C:\\BIN", "MARK=yes"});
	InitChildExecution();
	// The program's own files on every handle from 5 to 19.
	Write("WORK/A.TXT", "alpha");
	std::vector<uint16_t> own;
	for (int i = 0; i < 15; ++i) {
		const auto h = dos::Open("A.TXT", dos::open_mode::Read);
		ASSERT_TRUE(h.ok());
		own.push_back(h.value);
	}
	// The program ignores these; the child must not.
	std::signal(SIGPIPE, SIG_IGN);
	std::signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(dos::ChangeDirectory("D:\\"), dos::Error::None);
	ASSERT_EQ(own.back(), 19);
	const auto before = Trace();
	// Redirections still find handles for the files and the saved standard ones.
	EXPECT_EQ(Spawn("PROBE", "-exit 0 <A.TXT >NUL >&ERR.TXT"), 0);
	const std::string report = Report();
	EXPECT_NE(report.find("open:0 1 2 \n"), std::string::npos) << report;
	EXPECT_NE(report.find("fd0:" + Host("WORK/A.TXT") + "\n"), std::string::npos) << report;
	EXPECT_NE(report.find("ignored:0000000000000000\n"), std::string::npos) << report;
	EXPECT_NE(report.find("blocked:0000000000000000\n"), std::string::npos) << report;
	EXPECT_NE(report.find("env:MARK=yes\n"), std::string::npos) << report;
	EXPECT_NE(report.find("cwd:" + Host("WORK") + "\n"), std::string::npos) << report;
	EXPECT_EQ(Trace(), before);
	// The program's files are still its own.
	for (uint16_t h : own) {
		char c = 0;
		const auto r = dos::Read(h, &c, 1);
		EXPECT_TRUE(r.ok() && r.value == 1 && c == 'a') << h;
		EXPECT_EQ(dos::Close(h), dos::Error::None);
	}
	std::signal(SIGPIPE, SIG_DFL);
	std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(SpawnRunTest, ParametersReachTheChildLiterally)
{
	const std::string odd = "A&B$C`D(E;F%G%.TXT";
	EXPECT_EQ(Spawn("PROBE", odd), 0);
	EXPECT_EQ(Report().substr(0, Report().find("cwd:")), "arg:" + odd + "\n");

	// 255 characters: every one of them reaches the child, split at blanks.
	std::string long_params;
	std::string expected;
	while (long_params.size() + 10 <= 255) {
		const std::string word = "W" + std::to_string(long_params.size() + 100000);
		long_params += word + "  ";
		expected += "arg:" + word + "\n";
	}
	long_params.resize(255, 'Z');
	expected += "arg:" + long_params.substr(long_params.find_last_of(' ') + 1) + "\n";
	ASSERT_EQ(long_params.size(), 255u);
	EXPECT_EQ(Spawn("PROBE", long_params), 0);
	EXPECT_EQ(Report().substr(0, Report().find("cwd:")), expected);
	// Longer strings are cut at 255 characters, as the parameter string holds.
	EXPECT_EQ(Spawn("PROBE", long_params + "TAIL"), 0);
	EXPECT_EQ(Report().substr(0, Report().find("cwd:")), expected);
}

} // namespace

namespace
{

TEST_F(SpawnRunTest, NothingRunsWithoutAMediumOrWithTheCodeBelowTheResidentArea)
{
	struct Case {
		const char *what;
		uint16_t flags;
		void (*arrange)();
		int result;
	} cases[] = {
	    {"no manager for the one medium allowed", 0x0001,
	     [] { machine::Settings().ems.status = 0x80; }, 0x0101},
	    {"no medium allowed at all", 0x0010, [] {}, 0x0101},
	    {"the code lies below the end of the resident area", 0x0207,
	     [] { machine::Settings().dos.resident_code_paras = 0x0040; }, 0x0102},
	    {"DOS cannot start the child", 0x0207,
	     [] { machine::FailCall(machine::Call::Exec, 1, 8); }, 0x0308},
	};
	for (const Case &c : cases) {
		machine::ResetSettings();
		c.arrange();
		const auto before = Trace();
		const auto files = Files();
		EXPECT_EQ(Spawn("PROBE", "-exit 0", c.flags), c.result) << c.what;
		EXPECT_FALSE(Exists("WORK/probe-report.txt")) << c.what;
		ExpectNothingLeft(before, files, c.what);
	}
	// A run that asks for swapping with no medium prepared.
	machine::ResetSettings();
	SwapInfo.SwapMedium = MediumUnavailable;
	EXPECT_EQ(
	    RunSwapped(0x0207, "C:\\WORK\\PROBE.EXE", "", 0, nullptr, nullptr, nullptr, nullptr),
	    0x0500);
}

TEST_F(SpawnRunTest, WhenTheOldDosNamesRunOutNoSwapFileIsMade)
{
	machine::Settings().dos.major = 2;
	machine::Settings().ems.present = false;
	machine::Settings().xms.present = false;
	SetEnv({"TMP=C:\\TEMP"});
	for (const std::string &name : spawntest::OldDosSwapNames()) {
		Write("TEMP/" + name, "");
	}
	const auto files = Files();
	EXPECT_EQ(Spawn("PROBE", "-exit 0"), 0x0101);
	EXPECT_EQ(Files(), files);
}

} // namespace

namespace
{

TEST_F(SpawnRunTest, NoHeapMemoryForTheEnvironmentOrTheRedirections)
{
	const String255 entry = "A=1";
	const String255 *table[] = {&entry};
	InstallEnvTable(table, 1);
	const auto before = Trace();
	const auto files = Files();
	rtl::HeapRefuseAll(true);
	EXPECT_EQ(Spawn("PROBE", "-exit 0"), 0x0400);
	EXPECT_EQ(Spawn("PROBE", "-exit 0 >NUL"), 0x0600);
	rtl::HeapRefuseAll(false);
	// The second redirection's name finds no memory: the first one's goes back too.
	rtl::HeapRefuseNth(2);
	EXPECT_EQ(Spawn("PROBE", "-cat <IN.TXT >NUL"), 0x0600);
	rtl::HeapRefuseNth(0);
	RemoveEnvTable();
	EXPECT_EQ(rtl::HeapInUse(), 0u);
	ExpectNothingLeft(before, files, "no heap memory");
}

// A handle table moved out of the prefix (as a program that wants more handles moves it)
// is brought back into the prefix for the child by DOS 3.33 and later, and put back after.
TEST_F(SpawnRunTest, AMovedHandleTableComesBackAfterTheRun)
{
	const uint16_t psp = dos::ProgramPrefix();
	const dos::Allocation moved = dos::AllocateMemory(2);
	ASSERT_TRUE(moved.ok());
	for (uint16_t i = 0; i < 30; ++i) {
		machine::Poke(moved.segment, i,
		              i < 20 ? machine::Peek(psp, static_cast<uint16_t>(0x18 + i)) : 0xFF);
	}
	machine::PokeWord(psp, dos::psp::HandleCount, 30);
	machine::PokeFar(psp, dos::psp::HandleTablePointer, {moved.segment, 0});
	Write("WORK/IN.TXT", "text\n");
	uint16_t table_during_run = 0;
	machine::SetChildHook([&](uint16_t) {
		table_during_run = machine::PeekFar(psp, dos::psp::HandleTablePointer).segment;
	});
	for (const uint8_t minor : {uint8_t{30}, uint8_t{33}}) {
		machine::Settings().dos.major = 3;
		machine::Settings().dos.minor = minor;
		const auto before = Trace();
		const std::string table =
		    spawntest::BlockBytes(static_cast<uint16_t>(moved.segment - 1));
		EXPECT_EQ(Spawn("PROBE", "-cat <IN.TXT >OUT.TXT"), 0) << int{minor};
		EXPECT_EQ(Read("WORK/OUT.TXT"), "text\n") << int{minor};
		EXPECT_EQ(table_during_run, minor == 33 ? psp : moved.segment);
		EXPECT_EQ(Trace(), before) << int{minor};
		EXPECT_EQ(spawntest::BlockBytes(static_cast<uint16_t>(moved.segment - 1)), table)
		    << int{minor};
	}
}

} // namespace

namespace
{

// While the child runs, the start-up vectors have their values from before the program
// took them over, and the divide-error vector points into the resident area; afterwards
// all are the program's again.
TEST_F(SpawnRunTest, InterruptVectorsDuringAndAfterTheRun)
{
	const auto vectors = [] {
		std::vector<machine::FarPointer> v;
		for (uint8_t n : dos::StartupVectors) {
			v.push_back(dos::GetVector(n));
		}
		return v;
	};
	const auto before = vectors();
	dos::ExchangeStartupVectors();
	auto original = vectors();
	dos::ExchangeStartupVectors();
	ASSERT_EQ(vectors(), before);
	ASSERT_NE(original, before);
	std::vector<machine::FarPointer> during;
	machine::SetChildHook([&](uint16_t) { during = vectors(); });
	EXPECT_EQ(Spawn("PROBE", "-exit 0"), 0);
	EXPECT_EQ(during[0], (machine::FarPointer{dos::ProgramPrefix(), resident::Stub}));
	original[0] = during[0];
	EXPECT_EQ(during, original);
	EXPECT_EQ(vectors(), before);
}

} // namespace
