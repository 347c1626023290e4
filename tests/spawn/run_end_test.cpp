// Runs that end the program: exec-and-exit, and a program that cannot be swapped back in.
// Each runs in a forked child; an exit procedure reports what is left of the swap space.
#include "child_fixture.h"
#include "platform/rtl/rtl.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"
#include "tests/support/run_to_end.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

using machine::Call;
using spawntest::ChildTest;

void ReportSwapSpace()
{
	std::printf("ems=%u xms=%u\n", ems::OpenHandles(), xms::OpenHandles());
	std::fflush(stdout);
}

class RunEndTest : public ChildTest
{
protected:
	void Managers(bool ems, bool xms)
	{
		machine::Settings().ems.present = ems;
		machine::Settings().xms.present = xms;
		dos::LayOutMemory();
	}
	// A further block of the program, so that the swap-in has a block to reclaim.
	void ExtraBlock() { ASSERT_TRUE(dos::AllocateMemory(0x0300).ok()); }
	testsupport::Ended Run(const std::string &params, uint16_t flags = 0x0207)
	{
		return testsupport::RunToEnd([&] {
			rtl::AddExitProc(ReportSwapSpace);
			SpawnProgram("PROBE", String255(params), flags, 0xFFFF, true);
		});
	}
};

TEST_F(RunEndTest, ExecAndExitEndsWithTheChildsCode)
{
	const auto ended = testsupport::RunToEnd([] {
		rtl::AddExitProc([] {
			std::printf("end of the program\n");
			std::fflush(stdout);
		});
		SpawnProgram("PROBE", "-print child", 0, 0xFFFF, true);
	});
	// The program's end-of-run steps come first, then the child, whose exit code it is.
	EXPECT_EQ(ended.out, "end of the program\nchild\n");
	EXPECT_EQ(ended.exit_code, 0);
	EXPECT_EQ(
	    testsupport::RunToEnd([] { SpawnProgram("PROBE", "-exit 42", 0, 0, true); }).exit_code,
	    42);
	// Bit 8000h makes the mode negative when swapping is needed: exec-and-exit as well.
	EXPECT_EQ(testsupport::RunToEnd([] {
		          SpawnProgram("PROBE", "-exit 9", 0x8207, 0xFFFF, true);
	          }).exit_code,
	          9);
	// A child that cannot be started ends the program with the DOS error.
	Write("WORK/TEXT.EXE", "no program\n");
	std::filesystem::permissions(Host("WORK/TEXT.EXE"), std::filesystem::perms::owner_all);
	EXPECT_EQ(testsupport::RunToEnd([] { SpawnProgram("TEXT", "", 0, 0, true); }).exit_code,
	          11);
	// A redirection that fails comes back before anything is given up.
	const auto before = spawntest::Trace();
	EXPECT_EQ(SpawnProgram("PROBE", "-cat <MISSING.TXT", 0, 0, true), 0x0602);
	EXPECT_EQ(spawntest::Trace(), before);
}

TEST_F(RunEndTest, NoSwappingWhileEnoughMemoryIsFree)
{
	EXPECT_EQ(SpawnProgram("PROBE", "-exit 5", 0x0207, 0, true), 5);
	EXPECT_EQ(SwapInfo.SwapMedium, MediumNone);
	// Too little memory left for the child without swapping: DOS refuses to load it.
	machine::Settings().dos.child_minimum_paras = 0x9000;
	EXPECT_EQ(SpawnProgram("PROBE", "-exit 5", 0x0207, 0, true), 0x0308);
}

TEST_F(RunEndTest, NoWayBackEndsTheProgramWithNothingLeft)
{
	struct Case {
		const char *what;
		bool ems, xms;
		void (*during_child)(); // armed while the child runs, for the swap-in
	} cases[] = {
	    {"a child stays resident (expanded memory)", true, false,
	     [] { machine::Settings().dos.stay_resident_paras = 0x0100; }},
	    {"a child stays resident (extended memory)", false, true,
	     [] { machine::Settings().dos.stay_resident_paras = 0x0100; }},
	    {"a child stays resident (swap file)", false, false,
	     [] { machine::Settings().dos.stay_resident_paras = 0x0100; }},
	    {"a mapping fails", true, false, [] { machine::FailCall(Call::EmsMap, 2, 0x80); }},
	    {"a move fails", false, true, [] { machine::FailCall(Call::XmsMove, 2, 0xA7); }},
	    {"the swap file cannot be opened", false, false,
	     [] { machine::FailCall(Call::Open, 1, 2); }},
	    {"a short read", false, false, [] { machine::FailCall(Call::Read, 2, 0); }},
	    {"a read fails", false, false, [] { machine::FailCall(Call::Read, 1, 30); }},
	};
	for (const Case &c : cases) {
		machine::ResetSettings();
		Managers(c.ems, c.xms);
		ExtraBlock();
		const auto files = Files();
		machine::SetChildHook([&c](uint16_t) { c.during_child(); });
		const auto ended = Run("-exit 0");
		EXPECT_EQ(ended.exit_code, 255) << c.what;
		EXPECT_EQ(ended.out, "ems=0 xms=0\n") << c.what;
		EXPECT_EQ(Files(), files) << c.what;
	}
}

TEST_F(RunEndTest, ABlockTakenWhereAFurtherBlockWasEndsTheProgram)
{
	Managers(false, true);
	ExtraBlock();
	const dos::McbView extra = [] {
		dos::McbView b = dos::FirstMcb();
		while (b.Owner() != dos::ProgramPrefix() || b.segment == dos::ProgramPrefix() - 1 ||
		       b.segment ==
		           machine::PeekWord(dos::ProgramPrefix(), dos::psp::EnvironmentSegment) -
		               1) {
			b = b.Next();
		}
		return b;
	}();
	// While the child runs, it leaves a block of DOS's own where the program's further
	// block has to come back (behind the program's own block, so that grows back).
	machine::SetChildHook([extra](uint16_t child) {
		ASSERT_LT(child, extra.segment);
		ASSERT_TRUE(
		    dos::ResizeMemory(child, static_cast<uint16_t>(extra.segment + 0x10 - child))
		        .ok());
		const dos::Allocation taken = dos::AllocateMemory(0x10);
		ASSERT_TRUE(taken.ok());
		dos::McbView{static_cast<uint16_t>(taken.segment - 1)}.SetOwner(0x0008);
	});
	const auto ended = Run("-exit 0");
	EXPECT_EQ(ended.exit_code, 255);
	EXPECT_EQ(ended.out, "ems=0 xms=0\n");
}

} // namespace

namespace
{

// Ctrl-C at the terminal: the interrupt signal goes to the whole process group. The child
// is ended by it; the program, which ignores it while the child runs, goes on.
TEST_F(RunEndTest, TheInterruptEndsTheChildAndNotTheProgram)
{
	const std::string report = Host("WORK/probe-report.txt");
	const auto ended = testsupport::RunInChild([&report] {
		::setpgid(0, 0);
		machine::SetChildHook([&report](uint16_t) {
			// The child has written its report once it is running with its own signals.
			for (int i = 0; i < 500 && !testsupport::HostExists(report); ++i) {
				::usleep(10000);
			}
			::kill(0, SIGINT);
		});
		const int16_t r = SpawnProgram("PROBE", "-wait", 0x0207, 0xFFFF, true);
		std::printf("%04X\n", static_cast<unsigned>(r));
		return 0;
	});
	EXPECT_EQ(ended.exit_code, 0);
	EXPECT_EQ(ended.out, "0102\n");
}

} // namespace
