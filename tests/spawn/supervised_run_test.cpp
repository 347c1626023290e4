// A swapped run whose child is ended by the timeout: the child's status is the signal's
// (termination type 2), and the program is swapped back in from every medium exactly as
// after a normal run, with no swap space left.
#include "child_fixture.h"
#include "platform/host/supervise.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"

#include <gtest/gtest.h>

namespace
{

using spawntest::ChildTest;

class SupervisedRunTest : public ChildTest
{
protected:
	void TearDown() override
	{
		platform::SuperviseChildren({});
		ChildTest::TearDown();
	}
};

TEST_F(SupervisedRunTest, AChildEndedByTheTimeoutLeavesTheProgramAsItWas)
{
	struct Case {
		const char *medium;
		bool ems, xms;
		uint8_t swapped_to;
	} cases[] = {
	    {"expanded memory", true, false, MediumEms},
	    {"extended memory", false, true, MediumXms},
	    {"swap file", false, false, MediumFile},
	};
	platform::SuperviseChildren({true, 1, 500});
	for (const Case &c : cases) {
		SCOPED_TRACE(c.medium);
		machine::Settings().ems.present = c.ems;
		machine::Settings().xms.present = c.xms;
		dos::LayOutMemory();
		ASSERT_TRUE(dos::AllocateMemory(0x0300).ok()); // a further block to reclaim
		const spawntest::RunTrace before = spawntest::Trace();
		const std::set<std::string> files = Files();
		// The probe waits ten seconds unless it is ended.
		const int16_t result = SpawnProgram("PROBE", "-wait", 0x0207, 0xFFFF, true);
		EXPECT_EQ(result, 0x020F);
		EXPECT_TRUE(platform::LastChildTimedOut());
		EXPECT_EQ(SwapInfo.SwapMedium, c.swapped_to);
		ExpectNothingLeft(before, files, c.medium);
	}
}

} // namespace
