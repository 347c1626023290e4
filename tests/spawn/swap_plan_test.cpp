#include "child_fixture.h"
#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "spawn/reclaim.h"
#include "spawn/swap_plan.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

using spawntest::SpawnTest;

class SwapDirectoryTest : public SpawnTest
{
protected:
	void TearDown() override
	{
		// The preset wins over the search, so a value left here would decide the answer in later
		// tests.
		PresetSwapDirectory = "";
		// RO is missing if the test stopped early, and SetHostReadOnly throws on a path it cannot
		// stat.
		if (Exists("RO")) {
			testsupport::SetHostReadOnly(Host("RO"), false);
		}
		testsupport::SetHostReadOnly(Host("WORK"), false);
		SpawnTest::TearDown();
	}
	std::string Choose()
	{
		ShortString<81> dir;
		return ChooseSwapDirectory(dir) ? dir.str() : "(none)";
	}
};

TEST_F(SwapDirectoryTest, TakesTheFirstWritableDirectory)
{
	testsupport::MakeHostDir(Host("RO"));
	testsupport::SetHostReadOnly(Host("RO"), true);
	Write("AFILE", "x");
	// The cases fix the order of the search: TMP, TEMP, C:\WORK and at last the root of C:. A
	// candidate that is read-only, a plain file, missing or empty is passed over, so TMP=C:\AFILE
	// with TEMP=C:\TEMP gives C:\TEMP\. The answer is in capitals and ends in one backslash,
	// whether or not the variable had one.
	struct Case {
		std::vector<std::string> env;
		bool work_read_only;
		const char *answer;
	} cases[] = {
	    {{"TMP=C:\\TEMP", "TEMP=D:\\"}, false, "C:\\TEMP\\"},
	    {{"TMP=c:\\temp\\", "TEMP=D:\\"}, false, "C:\\TEMP\\"},
	    {{"TMP=C:\\RO", "TEMP=D:\\"}, false, "D:\\"},
	    {{"TMP=C:\\AFILE", "TEMP=C:\\TEMP"}, false, "C:\\TEMP\\"},
	    {{"TMP=C:\\MISSING", "TEMP=N:\\"}, false, "C:\\WORK\\"},
	    {{"TMP=", "TEMP="}, false, "C:\\WORK\\"},
	    {{}, false, "C:\\WORK\\"},
	    {{}, true, "C:\\"},
	};
	for (const Case &c : cases) {
		platform::SetEnvironment(c.env);
		testsupport::SetHostReadOnly(Host("WORK"), c.work_read_only);
		EXPECT_EQ(Choose(), c.answer) << (c.env.empty() ? "" : c.env[0]);
	}
	// The preset directory is taken as it stands.
	PresetSwapDirectory = "X:\\NOWHERE\\";
	EXPECT_EQ(Choose(), "X:\\NOWHERE\\");
}

class SwapNameTest : public SpawnTest
{
protected:
	std::string Make()
	{
		ShortString<81> name;
		return MakeUniqueSwapName("C:\\TEMP\\", name) ? name.str() : "(none)";
	}
	void Touch(const std::string &name) { Write("TEMP/" + name, ""); }
};

TEST_F(SwapNameTest, StepsLeftwardsPastTakenNames)
{
	// Make only finds a name and creates no file, so a name must be touched before the next call
	// moves past it.
	EXPECT_EQ(Make(), "C:\\TEMP\\$$AAAAAA.AAA");
	Touch("$$AAAAAA.AAA");
	Touch("$$AAAAAA.AAB");
	EXPECT_EQ(Make(), "C:\\TEMP\\$$AAAAAA.AAC");
	for (char c = 'C'; c <= 'Z'; ++c) {
		Touch(std::string("$$AAAAAA.AA") + c);
	}
	// With AAA to AAZ taken, the last letter stays at Z and the one to its left steps on, so ABZ
	// follows and not ABA.
	EXPECT_EQ(Make(), "C:\\TEMP\\$$AAAAAA.ABZ");
	// A directory of that name is no file.
	testsupport::MakeHostDir(Host("TEMP/$$AAAAAA.ABZ"));
	EXPECT_EQ(Make(), "C:\\TEMP\\$$AAAAAA.ABZ");
}

TEST_F(SwapNameTest, RunsOutAfterTheLastLetterName)
{
	const auto names = spawntest::OldDosSwapNames();
	for (const std::string &name : names) {
		Touch(name);
	}
	// Nine letters start at A and go to Z one after another from the right, 25 steps each: 1 + 9 *
	// 25 = 226 names. AAA to AAZ fill indexes 0 to 25, which puts ABZ at 26.
	EXPECT_EQ(names.size(), 226u);
	EXPECT_EQ(names[26], "$$AAAAAA.ABZ");
	EXPECT_TRUE(Exists("TEMP/$$ZZZZZZ.ZZZ"));
	EXPECT_EQ(Make(), "(none)");
	ShortString<81> out;
	// The file name adds 12 characters to the directory: 69 + 12 = 81 is refused, 68 + 12 = 80
	// still fits.
	EXPECT_FALSE(MakeUniqueSwapName(ShortString<81>(std::string(69, 'D')), out));
	EXPECT_TRUE(MakeUniqueSwapName(ShortString<81>(std::string(68, 'D')), out));
}

// A memory chain written straight into the emulated memory.
class ChainTest : public ::testing::Test
{
protected:
	static constexpr uint16_t Psp = 0x1000;
	void SetUp() override { std::memset(machine::Memory(), 0, machine::MemorySize); }
	// The machine's own layout back for whatever runs next.
	void TearDown() override { dos::LayOutMemory(); }
	// Lays out blocks from a start segment: {owner, size}, the last one "Z".
	void Lay(uint16_t start, std::initializer_list<std::pair<uint16_t, uint16_t>> blocks)
	{
		uint16_t mcb = start;
		std::size_t i = 0;
		for (const auto &[owner, size] : blocks) {
			++i;
			const dos::McbView block{mcb};
			block.SetType(i == blocks.size() ? dos::mcb::Last : dos::mcb::Middle);
			block.SetOwner(owner);
			block.SetSizeParas(size);
			// A header takes one paragraph in front of its block, so the next header lies size + 1
			// further on: 0800h + 100h + 1 = 0901h.
			mcb = static_cast<uint16_t>(mcb + size + 1);
		}
	}
	std::string Chain(uint16_t start)
	{
		std::string s;
		for (dos::McbView block{start};; block = block.Next()) {
			char buf[40];
			std::snprintf(buf, sizeof buf, "%c%04X:%04X/%X ", block.Type(),
			              block.segment, block.Owner(), block.SizeParas());
			s += buf;
			// Any type but Middle stops the walk, so running into zeroed memory ends it just as
			// the last block does.
			if (block.Type() != dos::mcb::Middle) {
				break;
			}
		}
		return s;
	}
};

TEST_F(ChainTest, CountsTheProgramsBlocks)
{
	// DOS 0800h/100h, environment 0901h/6FDh, own block 0FFFh/1000h, a heap block of the
	// program, a free block, another of the program, the rest free.
	Lay(0x0800, {{8, 0x100},
	             {Psp, 0x6FD},
	             {Psp, 0x1000},
	             {Psp, 0x20},
	             {0, 0x10},
	             {Psp, 0x7FF},
	             {0, 0x7000}});
	SwapState state;
	state.OwnBlock = Psp - 1;
	state.KeptBlock = 0x0901;
	uint32_t s = CountSwapParagraphs(state, 0x0800, Psp);
	// 88 paragraphs of the own block are not counted, and each further block of the program costs
	// its size plus two: 4008 + 34 + 2049 = 6091. The kept block at 0901h adds nothing.
	EXPECT_EQ(s, 0x1000u - 88 + (0x20 + 2) + (0x7FF + 2));
	EXPECT_EQ(state.FirstExtraBlock, 0x2000);
	EXPECT_EQ(state.ExtraBlockCount, 2);

	// With no kept block, the environment at 0901h counts as well. It adds 6FDh + 2 = 1791 and
	// becomes the first extra block.
	state.KeptBlock = 0;
	s = CountSwapParagraphs(state, 0x0800, Psp);
	EXPECT_EQ(s, 0x1000u - 88 + (0x6FD + 2) + (0x20 + 2) + (0x7FF + 2));
	EXPECT_EQ(state.FirstExtraBlock, 0x0901);
	EXPECT_EQ(state.ExtraBlockCount, 3);

	// Only the own block: nothing else is counted.
	Lay(0x0FFF, {{Psp, 0x1000}, {0, 0x100}});
	state.KeptBlock = 0;
	EXPECT_EQ(CountSwapParagraphs(state, 0x0FFF, Psp), 0x1000u - 88);
	// The state still holds 0901h and 3 from the call before, so both fields must be written even
	// when no extra block is found.
	EXPECT_EQ(state.FirstExtraBlock, 0);
	EXPECT_EQ(state.ExtraBlockCount, 0);
}

TEST_F(ChainTest, PagesAndKilobytes)
{
	// Both results round up: an EMS page holds 1024 paragraphs and a kilobyte 64, so 65 paragraphs
	// need 1 page and 2 KB. FFFFh checks that the rounding does not wrap at 16 bits.
	struct Case {
		uint32_t paras;
		uint16_t pages, kb;
	} cases[] = {{0, 0, 0},     {1, 1, 1},     {64, 1, 1},        {65, 1, 2},
	             {1024, 1, 16}, {1025, 2, 17}, {0x9F00, 40, 636}, {0xFFFF, 64, 1024}};
	for (const Case &c : cases) {
		EXPECT_EQ(EmsPagesFor(c.paras), c.pages) << c.paras;
		EXPECT_EQ(XmsKilobytesFor(c.paras), c.kb) << c.paras;
	}
}

// ReclaimBlock reads its record and resume point from the ResidentArea at Psp.
class ReclaimTest : public ChainTest
{
protected:
	// Segments here are those of the headers. The search for the target starts at resume, which
	// must be a header in the chain.
	void Target(uint16_t segment, uint16_t size, uint16_t resume, uint16_t env_block = 0)
	{
		BlockRecord r;
		r.segment = segment;
		r.size_paras = size;
		StoreBlockRecord(r, Psp, resident::Record);
		SwapState s;
		s.FirstExtraBlock = resume;
		s.EnvironmentBlock = env_block;
		StoreSwapState(s, Psp, resident::State);
	}
	uint16_t Resume() const
	{
		return machine::PeekWord(Psp, resident::State + swap_state::FirstExtraBlock);
	}
};

TEST_F(ReclaimTest, SplitsJoinsAndMovesOn)
{
	// In the split case the free block at 2011h reaches up to 2112h. Taking 30h paragraphs at
	// 2020h leaves Eh in front and 2112h - 2051h - 1 = C0h behind. A join also gains the headers
	// it swallows: 5 + 5 + 5 + 2 = 11h.
	struct Case {
		const char *what;
		std::initializer_list<std::pair<uint16_t, uint16_t>> blocks; // from 2000h
		uint16_t target, size;
		bool ok;
		const char *chain;
	} cases[] = {
	    {"exact fit",
	     {{Psp, 0x10}, {0, 0x20}, {0, 0x40}},
	     0x2011,
	     0x20,
	     true,
	     "M2000:1000/10 M2011:0000/20 Z2032:0000/40 "},
	    {"split inside a free block, excess split off",
	     {{Psp, 0x10}, {0, 0x100}},
	     0x2020,
	     0x30,
	     true,
	     "M2000:1000/10 M2011:0000/E M2020:0000/30 Z2051:0000/C0 "},
	    {"joined from three free blocks, the last type taken",
	     {{Psp, 0x10}, {0, 0x5}, {0, 0x5}, {0, 0x5}},
	     0x2011,
	     0x11,
	     true,
	     "M2000:1000/10 Z2011:0000/11 "},
	    {"joined, then the excess split off",
	     {{Psp, 0x10}, {0, 0x5}, {0, 0x30}},
	     0x2011,
	     0x10,
	     true,
	     "M2000:1000/10 M2011:0000/10 Z2022:0000/25 "},
	    {"inside a block in use", {{Psp, 0x10}, {0x3000, 0x100}}, 0x2020, 0x10, false, ""},
	    {"a block in use in the way of the join",
	     {{Psp, 0x10}, {0, 0x5}, {0x3000, 0x30}},
	     0x2011,
	     0x10,
	     false,
	     ""},
	    {"the chain ends before the size is reached",
	     {{Psp, 0x10}, {0, 0x5}},
	     0x2011,
	     0x10,
	     false,
	     ""},
	};
	for (const Case &c : cases) {
		SetUp();
		Lay(0x2000, c.blocks);
		Target(c.target, c.size, 0x2000);
		EXPECT_EQ(ReclaimBlock(Psp), c.ok) << c.what;
		if (c.ok) {
			EXPECT_EQ(Chain(0x2000), c.chain) << c.what;
			// The resume point moves to the block just reclaimed, so the next search starts there.
			EXPECT_EQ(Resume(), c.target) << c.what;
		}
	}
}

TEST_F(ReclaimTest, ResumePointAndEnvironment)
{
	Lay(0x2000, {{0, 0x20}, {Psp, 0x10}, {0, 0x100}});
	Target(0x2032, 0x10, 0x2021);
	EXPECT_TRUE(ReclaimBlock(Psp));
	EXPECT_EQ(machine::PeekWord(Psp, 0x2C), 0); // not the environment
	// A resume point beyond the target fails.
	Target(0x2000, 0x20, 0x2032);
	// The walk only goes forward, and 2000h lies before 2032h.
	EXPECT_FALSE(ReclaimBlock(Psp));
	// The environment block reclaimed: the prefix points at it again.
	Target(0x2000, 0x20, 0x2000, 0x2000);
	EXPECT_TRUE(ReclaimBlock(Psp));
	// The prefix holds the segment of the contents, one past the header at 2000h.
	EXPECT_EQ(machine::PeekWord(Psp, 0x2C), 0x2001);
}

} // namespace
