#include "child_fixture.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"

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
	    {"-exit 0", 0x0000},   {"-exit 3", 0x0003},    {"-exit 255", 0x00FF},
	    {"-signal 2", 0x0102}, {"-signal 15", 0x020F},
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
