// Conventional memory as DOS lays it out, the memory-control-block chain and the memory
// services 48h, 49h and 4Ah over it, the list of lists, the version and the vectors.
#include "platform/dos/dos.h"
#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "platform/machine/settings.h"
#include "platform/start/startup.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <vector>

namespace
{

using dos::Error;
using dos::McbView;
using machine::FarPointer;

// Lays out emulated conventional memory and checks it by walking the chain of memory control
// blocks, as a DOS program would. A control block is one paragraph of 16 bytes directly before the
// block it describes, so a block's segment minus 1 gives its control block, and the next one lies
// at that control block's segment plus 1 plus the size. Each test starts from a reset machine.
// Settings that shape the layout need a new LayOutMemory call before they show, and the control
// blocks then tell what allocation, freeing and resizing did.
class DosMemoryTest : public ::testing::Test
{
protected:
	void SetUp() override { platform::ResetForTests(); }
	void TearDown() override
	{
		platform::SetEnvironment({});
		platform::SetProgramPath({});
		platform::ResetForTests();
	}

	// The chain from the first control block to the last, as a program walks it.
	static std::vector<McbView> Chain()
	{
		// Stops at the block typed Last, which is still included, at an invalid one, or at 100
		// entries, so that a damaged chain can't keep the walk going for ever.
		std::vector<McbView> chain;
		McbView m = dos::FirstMcb();
		while (m.IsValid() && chain.size() < 100) {
			chain.push_back(m);
			if (m.Type() == dos::mcb::Last) {
				break;
			}
			m = m.Next();
		}
		return chain;
	}
	static std::string Bytes(uint16_t segment, uint16_t offset, uint16_t count)
	{
		std::string s;
		for (uint16_t i = 0; i < count; ++i) {
			s += static_cast<char>(
			    machine::Peek(segment, static_cast<uint16_t>(offset + i)));
		}
		return s;
	}
};

TEST_F(DosMemoryTest, TheChainRunsFromTheListOfListsToTheTopOfConventionalMemory)
{
	const FarPointer lol = dos::ListOfLists();
	const uint16_t first =
	    machine::PeekWord(lol.segment, static_cast<uint16_t>(lol.offset - 2));
	EXPECT_EQ(first, dos::FirstMcb().segment);

	const std::vector<McbView> chain = Chain();
	ASSERT_GE(chain.size(), 6u);
	const dos::Layout &l = dos::CurrentLayout();
	EXPECT_EQ(chain.front().segment, l.first_mcb);
	EXPECT_EQ(chain.front().Owner(), dos::mcb::DosOwner);
	EXPECT_EQ(chain.back().Type(), dos::mcb::Last);
	// There is no block after the last; the sum of its segment, 1 and its size lands exactly on
	// the top of memory, so the chain has no gap at its end.
	EXPECT_EQ(chain.back().Next().segment, dos::TopOfConventionalMemory);
	for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
		EXPECT_EQ(chain[i].Type(), dos::mcb::Middle) << i;
	}

	const uint16_t prefix = dos::ProgramPrefix();
	EXPECT_EQ(prefix, l.program_mcb + 1);
	EXPECT_EQ(dos::CurrentProcess(), prefix);
	const McbView own{l.program_mcb};
	EXPECT_EQ(own.Owner(), prefix);
	EXPECT_EQ(own.Name(), "KORVEL");
	EXPECT_EQ(own.SizeParas(), machine::Settings().dos.image_size_paras);
	const McbView env{l.environment_mcb};
	EXPECT_EQ(env.Owner(), prefix);
	EXPECT_EQ(machine::PeekWord(prefix, dos::psp::EnvironmentSegment), env.BlockSegment());
	EXPECT_EQ(McbView{l.free_mcb}.IsFree(), true);
	EXPECT_EQ(McbView{l.free_mcb}.segment, own.Next().segment);
	// The shell that started the program owns its block and is the program's parent.
	EXPECT_EQ(machine::PeekWord(prefix, dos::psp::ParentPrefix), l.shell_prefix);
	EXPECT_EQ(McbView{static_cast<uint16_t>(l.shell_prefix - 1)}.Owner(), l.shell_prefix);
	EXPECT_EQ(machine::PeekWord(prefix, dos::psp::Int20), 0x20CD);
	EXPECT_GT(dos::ResidentCodeSegment(), prefix + dos::ResidentAreaParas);
}

// A program that never looks at its own block (no child run) never writes its image; the
// first look finds it exactly as a layout that wrote it at once, start-up vectors included.
TEST_F(DosMemoryTest, AnImageWrittenWhenReadEqualsOneWrittenAtOnce)
{
	const uint8_t *memory = machine::Memory();
	const uint32_t conventional = machine::Linear(dos::TopOfConventionalMemory, 0);
	dos::LayOutMemory(dos::ImageFill::Now);
	const std::vector<uint8_t> at_once(memory, memory + conventional);

	dos::LayOutMemory(dos::ImageFill::WhenRead);
	dos::Close(dos::Open("NUL", dos::open_mode::Read).value); // what a plain run does
	const std::vector<uint8_t> before(memory, memory + conventional);
	EXPECT_NE(before, at_once);
	// Taken from CurrentProcess because ProgramPrefix counts as a look at the program's block and
	// would write the image too early; that call comes further down, after the zero check.
	const uint16_t prefix = dos::CurrentProcess();
	const uint32_t image =
	    machine::Linear(static_cast<uint16_t>(prefix + dos::psp::Length / 16), 0);
	EXPECT_TRUE(std::all_of(before.begin() + image, before.begin() + image + 0x10000,
	                        [](uint8_t b) { return b == 0; }));

	EXPECT_EQ(dos::ProgramPrefix(), prefix);
	const std::vector<uint8_t> after(memory, memory + conventional);
	EXPECT_EQ(after, at_once);
}

TEST_F(DosMemoryTest, TheEnvironmentBlockHoldsTheRealEnvironmentAndThePath)
{
	platform::SetEnvironment({"PATH=/usr/bin:/bin", "COMSPEC=Z:\\COMMAND.COM", "TMP=C:\\TMP"});
	platform::SetProgramPath("C:\\FIDO\\KORVEL.EXE");
	dos::LayOutMemory();
	const uint16_t env = machine::PeekWord(dos::ProgramPrefix(), dos::psp::EnvironmentSegment);
	// The length 56 is given because the text holds zero bytes: each entry ends in one, another
	// ends the list, and the word 1 after it counts the strings that follow, here the program
	// path.
	const std::string expected =
	    std::string("PATH=/usr/bin:/bin\0COMSPEC=Z:\\COMMAND.COM\0TMP=C:\\TMP\0\0\x01\0", 56) +
	    "C:\\FIDO\\KORVEL.EXE" + std::string(1, '\0');
	EXPECT_EQ(Bytes(env, 0, static_cast<uint16_t>(expected.size())), expected);
	// Rounded up to whole paragraphs: 56 + 18 + 1 = 75 bytes, and (75 + 15) / 16 gives 5.
	EXPECT_EQ(McbView{static_cast<uint16_t>(env - 1)}.SizeParas(), (expected.size() + 15) / 16);
}

TEST_F(DosMemoryTest, AnEnvironmentBeyond32KbLeavesOutWhatDoesNotFit)
{
	std::vector<std::string> entries;
	for (int i = 0; i < 40; ++i) {
		// Built by appending: g++ 12 at -O3 misreads a prepended literal as an
		// overlapping copy (-Wrestrict).
		std::string entry = "V";
		entry += std::to_string(i) + "=" + std::string(1000, 'x');
		entries.push_back(entry);
	}
	// Forty entries of 1004 or 1005 bytes with their end zeros make 40190 bytes, more than the
	// 32768 that 0x800 paragraphs hold.
	platform::SetEnvironment(entries);
	dos::LayOutMemory();
	const McbView env{dos::CurrentLayout().environment_mcb};
	EXPECT_LE(env.SizeParas(), 0x800);
	// The chain is whole behind it.
	EXPECT_EQ(Chain().back().Next().segment, dos::TopOfConventionalMemory);
}

TEST_F(DosMemoryTest, AllocationIsFirstFitAndAsksForFFFFhGiveTheLargestFreeBlock)
{
	// FFFFh paragraphs are nearly 1 MB, more than conventional memory has, so the request must
	// fail, and its answer carries the size of the largest free block.
	const dos::Allocation none = dos::AllocateMemory(0xFFFF);
	EXPECT_EQ(none.error, Error::InsufficientMemory);
	const McbView free_block{dos::CurrentLayout().free_mcb};
	EXPECT_EQ(none.largest_paras, free_block.SizeParas());

	const dos::Allocation a = dos::AllocateMemory(0x100);
	ASSERT_TRUE(a.ok());
	EXPECT_EQ(a.segment, free_block.segment + 1);
	const McbView am{static_cast<uint16_t>(a.segment - 1)};
	EXPECT_EQ(am.Owner(), dos::ProgramPrefix());
	EXPECT_EQ(am.SizeParas(), 0x100);
	EXPECT_EQ(am.Type(), dos::mcb::Middle);
	EXPECT_EQ(am.Next().Type(), dos::mcb::Last);
	// The allocation took 0x100 paragraphs and one more for the control block of the free rest.
	EXPECT_EQ(dos::AllocateMemory(0xFFFF).largest_paras, none.largest_paras - 0x101);

	// A freed block is found again by the next allocation that fits, first fit.
	const dos::Allocation b = dos::AllocateMemory(0x80);
	ASSERT_TRUE(b.ok());
	EXPECT_EQ(dos::FreeMemory(a.segment), Error::None);
	EXPECT_TRUE(am.IsFree());
	// The hole at a and the larger rest behind b both fit 0x40; the first in the chain is taken,
	// not the largest.
	const dos::Allocation c = dos::AllocateMemory(0x40);
	EXPECT_EQ(c.segment, a.segment);

	// Blocks belong to the current process.
	dos::SetCurrentProcess(0x1234);
	const dos::Allocation d = dos::AllocateMemory(0x10);
	EXPECT_EQ(McbView{static_cast<uint16_t>(d.segment - 1)}.Owner(), 0x1234);
}

TEST_F(DosMemoryTest, FreedNeighboursAreJoinedWhenMemoryIsAskedFor)
{
	const dos::Allocation a = dos::AllocateMemory(0x100);
	const dos::Allocation b = dos::AllocateMemory(0x100);
	// c keeps a and b apart from the free memory behind, so a block of 0x201 at a's segment can
	// come just from joining the two.
	const dos::Allocation c = dos::AllocateMemory(0x100);
	ASSERT_TRUE(a.ok() && b.ok() && c.ok());
	dos::FreeMemory(a.segment);
	dos::FreeMemory(b.segment);
	// 0x100 + 1 + 0x100 paragraphs where a and b were.
	const dos::Allocation joined = dos::AllocateMemory(0x201);
	ASSERT_TRUE(joined.ok());
	EXPECT_EQ(joined.segment, a.segment);
	EXPECT_EQ(McbView{static_cast<uint16_t>(joined.segment - 1)}.Next().segment, c.segment - 1);
}

TEST_F(DosMemoryTest, ResizeShrinksGrowsAndJoinsAsDosDoes)
{
	const uint16_t prefix = dos::ProgramPrefix();
	const McbView own{static_cast<uint16_t>(prefix - 1)};
	const uint16_t size = own.SizeParas();
	const uint16_t free_size = McbView{dos::CurrentLayout().free_mcb}.SizeParas();

	// Cut to the resident area: the rest is one free block with the free memory behind.
	ASSERT_TRUE(dos::ResizeMemory(prefix, dos::ResidentAreaParas).ok());
	EXPECT_EQ(own.SizeParas(), dos::ResidentAreaParas);
	const McbView behind = own.Next();
	EXPECT_TRUE(behind.IsFree());
	EXPECT_EQ(behind.Type(), dos::mcb::Last);
	// Cutting the block spends one paragraph on a new control block, and joining with the free
	// memory behind wins back the old one, so the two cancel out. For example, 0x400 cut to 0x100
	// before 0x500 free leaves 0x2FF, then 0x2FF + 1 + 0x500 = 0x800.
	EXPECT_EQ(behind.SizeParas(), size - dos::ResidentAreaParas + free_size);
	EXPECT_EQ(dos::AllocateMemory(0xFFFF).largest_paras, behind.SizeParas());

	// Grown back over the free memory behind it.
	ASSERT_TRUE(dos::ResizeMemory(prefix, size).ok());
	EXPECT_EQ(own.SizeParas(), size);
	// Growing splits the joined free block at the old place, so the layout's free_mcb is a control
	// block again.
	EXPECT_EQ(own.Next().segment, dos::CurrentLayout().free_mcb);
	EXPECT_EQ(own.Next().SizeParas(), free_size);
	EXPECT_EQ(own.Next().Type(), dos::mcb::Last);
}

TEST_F(DosMemoryTest, GrowingIntoABlockInUseFailsAndLeavesTheBlockAsLargeAsItCouldBe)
{
	// Characterization: DOS 2.1 to 6 make the block as large as possible on a failed grow.
	const uint16_t prefix = dos::ProgramPrefix();
	const McbView own{static_cast<uint16_t>(prefix - 1)};
	const uint16_t size = own.SizeParas();
	ASSERT_TRUE(dos::ResizeMemory(prefix, dos::ResidentAreaParas).ok());
	const dos::Allocation gap = dos::AllocateMemory(0x20);
	const dos::Allocation resident = dos::AllocateMemory(0x30); // a child left it behind
	ASSERT_TRUE(gap.ok() && resident.ok());
	dos::FreeMemory(gap.segment);

	const dos::Resize r = dos::ResizeMemory(prefix, size);
	EXPECT_EQ(r.error, Error::InsufficientMemory);
	// The block swallows the gap's 0x20 paragraphs and also its control block, hence the 1. The
	// error doesn't undo the growth.
	EXPECT_EQ(r.largest_paras, dos::ResidentAreaParas + 0x20 + 1);
	EXPECT_EQ(own.SizeParas(), r.largest_paras);
	EXPECT_EQ(own.Next().segment, resident.segment - 1);
}

TEST_F(DosMemoryTest, BadBlocksAndABrokenChainAreReported)
{
	EXPECT_EQ(dos::FreeMemory(0x5000), Error::InvalidMemoryBlock); // no control block there
	EXPECT_EQ(dos::ResizeMemory(0x5000, 1).error, Error::InvalidMemoryBlock);
	// A control block overwritten in the middle of the chain.
	const McbView own{dos::CurrentLayout().program_mcb};
	own.SetType('X');
	// The allocation walks the chain from its start and so meets the bad type before it gets to
	// the free memory.
	EXPECT_EQ(dos::AllocateMemory(0x10).error, Error::MemoryControlBlocksDestroyed);
	own.SetType(dos::mcb::Middle);
	McbView{dos::CurrentLayout().free_mcb}.SetType(0);
	// The program's own control block is whole again; growing to 0xF000 has to look at the block
	// behind, and that one is now broken.
	EXPECT_EQ(dos::ResizeMemory(own.BlockSegment(), 0xF000).error,
	          Error::MemoryControlBlocksDestroyed);
}

TEST_F(DosMemoryTest, EveryMemoryServiceCanBeMadeToFailOnce)
{
	struct Case {
		machine::Call call;
		std::function<Error()> run;
	};
	const uint16_t prefix = dos::ProgramPrefix();
	const std::vector<Case> cases = {
	    {machine::Call::Allocate, [] { return dos::AllocateMemory(1).error; }},
	    {machine::Call::Resize, [&] { return dos::ResizeMemory(prefix, 0x200).error; }},
	    {machine::Call::Free,
	     [] {
		     const dos::Allocation a = dos::AllocateMemory(1);
		     return dos::FreeMemory(a.segment);
	     }},
	};
	for (const Case &c : cases) {
		// Arms the second call of this kind to fail with code 9. Kinds are counted apart: the
		// allocation inside the Free case doesn't use up its count.
		machine::FailCall(c.call, 2, 9);
		EXPECT_EQ(c.run(), Error::None);               // the first passes
		EXPECT_EQ(c.run(), Error::InvalidMemoryBlock); // the second fails
		EXPECT_EQ(c.run(), Error::None);               // and only it
	}
}

TEST_F(DosMemoryTest, TheStartupVectorsAreExchangedBackAndForth)
{
	std::vector<FarPointer> taken;
	// After the layout these vectors hold the program's handlers, so the exchange brings in the
	// earlier values and a second one brings the program's back.
	for (uint8_t v : dos::StartupVectors) {
		taken.push_back(dos::GetVector(v));
	}
	const FarPointer int67 = dos::GetVector(0x67);
	dos::ExchangeStartupVectors();
	for (std::size_t i = 0; i < taken.size(); ++i) {
		const FarPointer before = dos::GetVector(dos::StartupVectors[i]);
		// The program's handlers lie in its image; the earlier values do not.
		EXPECT_EQ(taken[i].segment, dos::ProgramPrefix() + 0x10) << i;
		EXPECT_NE(before, taken[i]) << i;
	}
	EXPECT_EQ(dos::GetVector(0x21).segment, 0x0116); // DOS's own again
	EXPECT_EQ(dos::GetVector(0x67), int67);          // not one of them
	dos::ExchangeStartupVectors();
	for (std::size_t i = 0; i < taken.size(); ++i) {
		EXPECT_EQ(dos::GetVector(dos::StartupVectors[i]), taken[i]) << i;
	}
}

TEST_F(DosMemoryTest, TheExpandedMemoryDeviceNameIsWhereVector67hPoints)
{
	const FarPointer v = dos::GetVector(0x67);
	// Programs find the expanded memory driver by this name at offset 0Ah of the segment in vector
	// 67h; the vector's own offset plays no part.
	EXPECT_EQ(Bytes(v.segment, 0x0A, 8), "EMMXXXX0");
	machine::Settings().ems.present = false;
	dos::LayOutMemory();
	const FarPointer w = dos::GetVector(0x67);
	EXPECT_NE(Bytes(w.segment, 0x0A, 8), "EMMXXXX0");
}

TEST_F(DosMemoryTest, TheVersionAndTheImageSizeAreSettings)
{
	EXPECT_EQ(dos::GetVersion().major, 6);
	EXPECT_EQ(dos::GetVersion().minor, 22);
	machine::Settings().dos.major = 2;
	machine::Settings().dos.minor = 11;
	EXPECT_EQ(dos::GetVersion().major, 2);
	EXPECT_EQ(dos::GetVersion().minor, 11);
	machine::Settings().dos.image_size_paras = 0x0400;
	// The version follows the settings at once, but the size of the program's block is fixed by
	// the layout, which has to run again.
	dos::LayOutMemory();
	EXPECT_EQ(McbView{dos::CurrentLayout().program_mcb}.SizeParas(), 0x0400);
	machine::Settings().dos.resident_code_paras = 0x0020;
	EXPECT_LT(dos::ResidentCodeSegment(), dos::ProgramPrefix() + dos::ResidentAreaParas);
}

TEST_F(DosMemoryTest, TheMachineSettingsComeFromTheEnvironment)
{
	struct Case {
		const char *ems, *xms, *dos;
		bool ok;
		bool ems_present;
		uint16_t ems_pages;
		bool xms_present;
		uint32_t xms_kb;
		uint8_t major, minor;
	};
	// EMS is given in KB and kept in 16 KB pages, so 1024 gives 64 and 16 gives 1. A size of 0 is
	// present but empty, unlike off. A minor version of one digit counts in tens: 3.3 is 3.30,
	// while 3 alone is 3.0. Bad values fall back to 256 pages, 8192 KB and 6.22, each on its own:
	// in the last row off still applies while 6.220 is refused and the result is false.
	const Case cases[] = {
	    {"off", "off", "2.11", true, false, 256, false, 8192, 2, 11},
	    {"1024", "640", "6.22", true, true, 64, true, 640, 6, 22},
	    {"0", "0", "3", true, true, 0, true, 0, 3, 0},
	    {"16", "1", "3.3", true, true, 1, true, 1, 3, 30},
	    {"16", "1", "3.31", true, true, 1, true, 1, 3, 31},
	    {"lots", "-5", "six", false, true, 256, true, 8192, 6, 22},
	    {"99999", "", "1.0", false, true, 256, true, 8192, 6, 22},
	    {"off", "off", "6.220", false, false, 256, false, 8192, 6, 22},
	};
	for (const Case &c : cases) {
		// Back to the defaults first, or a refused value would show what the case before left.
		machine::ResetSettings();
		::setenv("KORVEL_EMS", c.ems, 1);
		::setenv("KORVEL_XMS", c.xms, 1);
		::setenv("KORVEL_DOS", c.dos, 1);
		EXPECT_EQ(machine::ApplyMachineEnvironment(), c.ok) << c.ems;
		const machine::MachineSettings &s = machine::Settings();
		EXPECT_EQ(s.ems.present, c.ems_present) << c.ems;
		EXPECT_EQ(s.ems.total_pages, c.ems_pages) << c.ems;
		EXPECT_EQ(s.xms.present, c.xms_present) << c.xms;
		EXPECT_EQ(s.xms.total_kb, c.xms_kb) << c.xms;
		EXPECT_EQ(s.dos.major, c.major) << c.dos;
		EXPECT_EQ(s.dos.minor, c.minor) << c.dos;
	}
	::unsetenv("KORVEL_EMS");
	::unsetenv("KORVEL_XMS");
	::unsetenv("KORVEL_DOS");
}

} // namespace
