// The resident part and the swap-in routines take their state only from the ResidentArea
// and the swap medium: while the child runs, everything given back to DOS is overwritten,
// and afterwards the program's memory is exactly as it was, on every medium.
#include "child_fixture.h"
#include "spawn/env.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using spawntest::BlockBytes;
using spawntest::ChainText;
using spawntest::ChildTest;

constexpr uint8_t Pattern = 0xA5;

// Fills the contents of every free block and every block of the child with the pattern;
// the child's prefix stays, since DOS reads its handle table when the child ends.
void Overwrite(uint16_t child_prefix)
{
	for (dos::McbView block = dos::FirstMcb();; block = block.Next()) {
		if (block.IsFree() || block.Owner() == child_prefix) {
			const uint32_t skip =
			    block.BlockSegment() == child_prefix ? dos::psp::Length : 0;
			const uint32_t start = machine::Linear(block.BlockSegment(), 0) + skip;
			const uint32_t bytes = block.SizeParas() * 16u - skip;
			std::fill_n(machine::Memory() + start, bytes, Pattern);
		}
		if (block.Type() != dos::mcb::Middle) {
			break;
		}
	}
}

struct Variant {
	uint8_t medium;
	bool child_block;   // the child also takes a block of its own in the freed memory
	bool new_env_block; // the child gets an environment block built by the program
};

class SwapPropertyTest : public ChildTest, public ::testing::WithParamInterface<Variant>
{
protected:
	// Program blocks besides the own one, with a hole between them.
	std::vector<uint16_t> extra_;
	bool overwritten_ = false;

	void SetUp() override
	{
		ChildTest::SetUp();
		const Variant v = GetParam();
		machine::Settings().ems.present = v.medium == MediumEms;
		machine::Settings().xms.present = v.medium == MediumXms;
		dos::LayOutMemory();
		for (uint16_t paras : {uint16_t{0x0123}, uint16_t{0x0010}, uint16_t{0x0900}}) {
			const dos::Allocation a = dos::AllocateMemory(paras);
			ASSERT_TRUE(a.ok());
			extra_.push_back(static_cast<uint16_t>(a.segment - 1));
			for (uint32_t i = 0; i < paras * 16u; ++i) {
				machine::Memory()[machine::Linear(a.segment, 0) + i] =
				    static_cast<uint8_t>(i * 7 + paras);
			}
		}
		ASSERT_EQ(dos::FreeMemory(static_cast<uint16_t>(extra_[1] + 1)), dos::Error::None);
		extra_.erase(extra_.begin() + 1);
		// The program's image above the ResidentArea, with something to recognise.
		const uint16_t psp = dos::ProgramPrefix();
		const dos::McbView own{static_cast<uint16_t>(psp - 1)};
		for (uint32_t i = ResidentParas * 16u; i < own.SizeParas() * 16u; ++i) {
			machine::Memory()[machine::Linear(psp, 0) + i] =
			    static_cast<uint8_t>(i ^ (i >> 8));
		}
		machine::SetChildHook([this, v, psp](uint16_t child) {
			if (v.child_block) {
				dos::ResizeMemory(child, 0x0200);
				ASSERT_TRUE(dos::AllocateMemory(0x0400).ok());
			}
			Overwrite(child);
			// The image above the ResidentArea and the further blocks were given back.
			overwritten_ =
			    machine::Peek(static_cast<uint16_t>(psp + 0x100), 0) == Pattern &&
			    machine::Peek(static_cast<uint16_t>(extra_[1] + 1), 0) == Pattern;
		});
	}
	void TearDown() override
	{
		RemoveEnvTable();
		ChildTest::TearDown();
	}

	std::vector<std::string> ProgramMemory() const
	{
		const uint16_t psp = dos::ProgramPrefix();
		std::vector<std::string> parts = {
		    BlockBytes(static_cast<uint16_t>(psp - 1)),
		    BlockBytes(static_cast<uint16_t>(
		        machine::PeekWord(psp, dos::psp::EnvironmentSegment) - 1))};
		for (uint16_t mcb : extra_) {
			parts.push_back(BlockBytes(mcb));
		}
		return parts;
	}
};

TEST_P(SwapPropertyTest, ProgramMemoryComesBackExactly)
{
	const Variant v = GetParam();
	const String255 entries[] = {"PATH=C:\\", "PROBE=1"};
	const String255 *table[] = {&entries[0], &entries[1]};
	if (v.new_env_block) {
		InstallEnvTable(table, 2);
	}
	const auto memory = ProgramMemory();
	const std::string chain = ChainText();
	const auto files = Files();
	const auto before = spawntest::Trace();

	EXPECT_EQ(SpawnProgram("PROBE", "-exit 7", 0x0207, 0xFFFF, true), 0x0007);
	EXPECT_EQ(SwapInfo.SwapMedium, v.medium);
	EXPECT_TRUE(overwritten_);
	// The child ran in the program's memory and saw the environment it was given.
	EXPECT_EQ(Report().find("env:PROBE=1") != std::string::npos, v.new_env_block);

	EXPECT_EQ(ProgramMemory(), memory);
	EXPECT_EQ(ChainText(), chain);
	ExpectNothingLeft(before, files, "after the run");
}

INSTANTIATE_TEST_SUITE_P(
    EveryMedium, SwapPropertyTest,
    ::testing::Values(Variant{MediumEms, false, false}, Variant{MediumEms, true, false},
                      Variant{MediumEms, true, true}, Variant{MediumXms, false, false},
                      Variant{MediumXms, true, false}, Variant{MediumXms, true, true},
                      Variant{MediumFile, false, false}, Variant{MediumFile, true, false},
                      Variant{MediumFile, true, true}),
    [](const ::testing::TestParamInfo<Variant> &info) {
	    const Variant v = info.param;
	    std::string name = v.medium == MediumEms   ? "Ems"
	                       : v.medium == MediumXms ? "Xms"
	                                               : "File";
	    return name + (v.child_block ? "ChildBlock" : "Pattern") +
	           (v.new_env_block ? "NewEnv" : "");
    });

} // namespace
