// Preparing each swap medium, the swap stream's layout on it, and each medium's failures
// while the stream is written.
#include "child_fixture.h"
#include "platform/host/termination.h"
#include "platform/rtl/rtl.h"
#include "spawn/spawn.h"
#include "spawn/swap_plan.h"
#include "spawn/swap_state.h"
#include "spawn/swap_stream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

using machine::Call;
using spawntest::ChildTest;
using spawntest::Trace;

// The fixture drives swapping in separate steps: Managers chooses which memory managers exist,
// Prepare reserves space on a medium, SwapOut writes to it, and Stream reads the result back for a
// byte comparison. The steps share the global SwapInfo, which holds the chosen medium, its handle
// and the file name, so each successful Prepare has to be matched by a ReleaseSwapSpace before the
// next. A SwapOut that fails releases the space itself, and tests of that path check for leftovers
// without releasing again.
class MediaTest : public ChildTest
{
protected:
	void SetUp() override
	{
		ChildTest::SetUp();
		psp_ = dos::ProgramPrefix();
	}
	// Call this before ExtraBlock, because laying out memory starts the program's blocks afresh.
	// psp_ is read again afterwards, so that SwapOut and the size calculations use the prefix of
	// the new layout.
	void Managers(bool ems, bool xms)
	{
		machine::Settings().ems.present = ems;
		machine::Settings().xms.present = xms;
		dos::LayOutMemory();
		psp_ = dos::ProgramPrefix();
	}
	// A further block of the program filled with a recognisable pattern.
	uint16_t ExtraBlock(uint16_t paras, uint8_t seed)
	{
		const dos::Allocation a = dos::AllocateMemory(paras);
		EXPECT_TRUE(a.ok());
		for (uint32_t i = 0; i < paras * 16u; ++i) {
			machine::Memory()[machine::Linear(a.segment, 0) + i] =
			    static_cast<uint8_t>(seed + i * 3);
		}
		return static_cast<uint16_t>(a.segment - 1);
	}
	// The default buffer holds only a directory, so file runs that use it need a flag that lets
	// DOS make up the name. The buffer is a member because the finished path is written back into
	// it, which SizesOfTheSwapSpace compares with SwapInfo.
	int16_t Prepare(uint16_t flags, const std::string &buffer = "C:\\TEMP\\")
	{
		buffer_ = buffer;
		return PrepareSwapSpace(flags, buffer_);
	}
	// The swap stream as it lies on the prepared medium.
	std::string Stream(uint32_t paras)
	{
		const uint32_t bytes = paras * 16;
		std::string s;
		if (SwapInfo.SwapMedium == MediumFile) {
			s = Read(HostPathOf(SwapFileName()));
			// Brings the text to exactly the stream's length; a file that is too short is filled
			// with zero bytes and shows up as a difference in content.
			s.resize(bytes);
		} else if (SwapInfo.SwapMedium == MediumEms) {
			// Each logical page is mapped in turn into physical page 0 of the frame, and the last
			// one contributes only the bytes still wanted. With 20000 bytes, page 0 gives 16384
			// and page 1 gives 3616.
			for (uint16_t page = 0; s.size() < bytes; ++page) {
				EXPECT_EQ(ems::MapPage(SwapInfo.SwapHandle, page, 0),
				          ems::Status::Ok);
				s.append(
				    reinterpret_cast<const char *>(machine::Memory()) +
				        machine::Linear(SwapInfo.EmsFrame, 0),
				    std::min<uint32_t>(ems::PageBytes,
				                       bytes - static_cast<uint32_t>(s.size())));
			}
		} else {
			// Through a free spot of conventional memory, 16 KB at a time.
			const uint16_t scratch = 0x9000;
			// At most 4000h bytes move at a time, so the length fits the low word and the high
			// word stays 0. The source offset can pass 64 KB and therefore needs both words:
			// 14000h is stored as 4000h and 0001h.
			for (uint32_t at = 0; at < bytes; at += 0x4000) {
				const uint32_t n = std::min<uint32_t>(0x4000, bytes - at);
				const uint16_t m =
				    0x0200; // a move structure in the vector table's spare
				machine::PokeWord(0, m + xms::move::LengthBytes,
				                  static_cast<uint16_t>(n));
				machine::PokeWord(0, m + xms::move::LengthBytes + 2, 0);
				machine::PokeWord(0, m + xms::move::SourceHandle,
				                  SwapInfo.SwapHandle);
				machine::PokeWord(0, m + xms::move::SourceOffset,
				                  static_cast<uint16_t>(at));
				machine::PokeWord(0, m + xms::move::SourceOffset + 2,
				                  static_cast<uint16_t>(at >> 16));
				// Handle 0 stands for conventional memory, and the destination offset is then read
				// as a segment:offset pointer rather than a linear offset.
				machine::PokeWord(0, m + xms::move::DestinationHandle, 0);
				machine::PokeFar(0, m + xms::move::DestinationOffset, {scratch, 0});
				EXPECT_TRUE(xms::Move(SwapInfo.XmsEntry, {0, m}).ok());
				s.append(reinterpret_cast<const char *>(machine::Memory()) +
				             machine::Linear(scratch, 0),
				         n);
			}
		}
		return s;
	}
	std::string SwapFileName() const
	{
		return reinterpret_cast<const char *>(SwapInfo.SwapFileName.data());
	}
	// Cuts off the root of drive C: and the slash after it, leaving the relative form that Read,
	// Write and Exists take. It therefore works only for files on C:.
	std::string HostPathOf(const std::string &dos_path) const
	{
		return dos::HostPathOf(dos_path).value.substr(root_.size() + 1);
	}
	std::string Bytes(uint16_t segment, uint16_t offset, uint32_t paras) const
	{
		return std::string(reinterpret_cast<const char *>(machine::Memory()) +
		                       machine::Linear(segment, offset),
		                   paras * 16u);
	}

	uint16_t psp_ = 0;
	ShortString<81> buffer_;
};

// A medium that fails hands over to the next one allowed: with both managers present, an expanded
// memory fault gives 2, and with extended memory failing as well the file gives 4. Flag bits 1, 2
// and 4 allow expanded memory, extended memory and the file, and bit 10h puts extended memory
// first. So 0010h allows nothing, and 0001h ends in -1 even though extended memory is there.
TEST_F(MediaTest, MediaInTheirOrderAndWhatFailsThem)
{
	struct Case {
		const char *what;
		bool ems, xms;
		uint16_t flags;
		void (*arrange)();
		int16_t answer;
	} cases[] = {
	    {"expanded memory first", true, true, 0x0207, [] {}, 1},
	    {"extended memory first when asked", true, true, 0x0217, [] {}, 2},
	    {"no manager", false, true, 0x0207, [] {}, 2},
	    {"manager status", true, true, 0x0207, [] { machine::Settings().ems.status = 0x80; },
	     2},
	    {"version below 3.0", true, true, 0x0207,
	     [] { machine::Settings().ems.version_bcd = 0x25; }, 2},
	    {"version 3.0", true, false, 0x0207, [] { machine::Settings().ems.version_bcd = 0x30; },
	     1},
	    {"version fails", true, true, 0x0207,
	     [] { machine::FailCall(Call::EmsVersion, 1, 0x80); }, 2},
	    {"no page frame", true, true, 0x0207,
	     [] { machine::FailCall(Call::EmsFrame, 1, 0x80); }, 2},
	    {"too few pages", true, true, 0x0207, [] { machine::Settings().ems.total_pages = 1; },
	     2},
	    {"no driver", false, false, 0x0207, [] {}, 4},
	    {"driver refuses", false, true, 0x0207,
	     [] { machine::FailCall(Call::XmsAllocate, 1, 0xA0); }, 4},
	    {"too little extended memory", false, true, 0x0207,
	     [] { machine::Settings().xms.total_kb = 4; }, 4},
	    {"expanded memory only, failing", true, true, 0x0001,
	     [] { machine::FailCall(Call::EmsAllocate, 1, 0x88); }, -1},
	    {"nothing allowed", true, true, 0x0010, [] {}, -1},
	    {"file not created", false, false, 0x0207,
	     [] { machine::FailCall(Call::CreateUnique, 1, 5); }, -1},
	    {"seek fails", false, false, 0x0207, [] { machine::FailCall(Call::Seek, 1, 6); }, -1},
	    {"short write", false, false, 0x0207, [] { machine::FailCall(Call::Write, 1, 0); }, -1},
	    {"code below the resident area's end", true, true, 0x0207,
	     [] { machine::Settings().dos.resident_code_paras = ResidentParas; }, -2},
	};
	for (const Case &c : cases) {
		machine::ResetSettings();
		Managers(c.ems, c.xms);
		c.arrange();
		const auto files = Files();
		const int16_t answer = Prepare(static_cast<uint16_t>(c.flags | DosUniqueName));
		EXPECT_EQ(answer, c.answer) << c.what;
		if (answer > 0) {
			EXPECT_EQ(SwapInfo.SwapMedium, answer) << c.what;
			ReleaseSwapSpace(SwapInfo);
		} else {
			// The medium field holds the negative answer as an unsigned byte: -1 becomes 255 and
			// -2 becomes 254.
			EXPECT_EQ(SwapInfo.SwapMedium, answer == -1 ? 255 : 254) << c.what;
		}
		// These checks hold for refused cases too: a medium that was tried and given up must not
		// keep a handle or a file.
		EXPECT_EQ(ems::OpenHandles(), 0) << c.what;
		EXPECT_EQ(xms::OpenHandles(), 0) << c.what;
		EXPECT_EQ(Files(), files) << c.what;
	}
}

TEST_F(MediaTest, SizesOfTheSwapSpace)
{
	ExtraBlock(0x0100, 1);
	const uint16_t own_paras = dos::McbView{static_cast<uint16_t>(psp_ - 1)}.SizeParas();
	// The first 88 paragraphs of the own block stay resident and are not swapped. A further block
	// costs two paragraphs beyond its size, one for its record in the stream and one for its
	// control paragraph.
	const uint32_t s = own_paras - 88u + 0x0100 + 2;
	ASSERT_EQ(Prepare(0x0001), 1);
	const ems::PageCounts pages = ems::GetPageCounts();
	// A page is 1024 paragraphs, so the count is rounded up: 1025 paragraphs take two pages.
	EXPECT_EQ(pages.total_pages - pages.free_pages, (s + 1023) / 1024);
	ReleaseSwapSpace(SwapInfo);

	// The file is pre-allocated to S x 16 bytes, except on request or on a network drive.
	Managers(false, false);
	ExtraBlock(0x0100, 1);
	struct Case {
		uint16_t flags;
		bool network;
		bool query_fails;
		uint32_t size;
	} cases[] = {{0x4004, false, false, s * 16}, {0x4104, false, false, 0},
	             {0x4204, true, false, 0},       {0x4204, false, false, s * 16},
	             {0x4004, true, false, s * 16},  {0x4204, true, true, s * 16}};
	for (const Case &c : cases) {
		// Bit 2 is drive C:, counting from A: as bit 0. Flag 0100h always leaves the file empty,
		// while 0200h does so only on a network drive; if the query fails, the drive counts as
		// local and the file gets its full size.
		machine::Settings().dos.network_drives = c.network ? 1u << 2 : 0;
		if (c.query_fails) {
			machine::FailCall(Call::NetworkQuery, 1, 1);
		}
		ASSERT_EQ(Prepare(static_cast<uint16_t>(c.flags | DosUniqueName)), 4) << c.flags;
		EXPECT_EQ(Read(HostPathOf(SwapFileName())).size(), c.size) << c.flags;
		EXPECT_EQ(buffer_.str(), SwapFileName());
		EXPECT_EQ(SwapFileName().rfind("C:\\TEMP\\", 0), 0u) << SwapFileName();
		ReleaseSwapSpace(SwapInfo);
		EXPECT_FALSE(Exists(HostPathOf(SwapFileName())));
	}
	// A termination signal while the swap file stands removes it; once released, nothing
	// of it is registered any more.
	ASSERT_EQ(Prepare(0x4004 | DosUniqueName), 4);
	const std::string swap_file = HostPathOf(SwapFileName());
	platform::RemoveUnfinishedFile();
	EXPECT_FALSE(Exists(swap_file));
	// The file is already gone here, so the release has to cope with that; it is still needed to
	// end this preparation before the next one.
	ReleaseSwapSpace(SwapInfo);
	ASSERT_EQ(Prepare(0x4004 | DosUniqueName), 4);
	ReleaseSwapSpace(SwapInfo);
	Write(HostPathOf(SwapFileName()), "a file of that name made later");
	platform::RemoveUnfinishedFile();
	EXPECT_TRUE(Exists(HostPathOf(SwapFileName())));
	// Hidden on request; and under the given name when DOS makes none up.
	ASSERT_EQ(Prepare(0x0044, "C:\\TEMP\\$$AAAAAA.AAA"), 4);
	EXPECT_EQ(dos::GetAttributes(SwapFileName()).value & dos::attr::Hidden, dos::attr::Hidden);
	EXPECT_EQ(SwapFileName(), "C:\\TEMP\\$$AAAAAA.AAA");
	ReleaseSwapSpace(SwapInfo);
}

TEST_F(MediaTest, TheStreamIsTheSameOnEveryMedium)
{
	// Environment (kept), own block, two further blocks with a foreign block between them.
	const uint16_t a = ExtraBlock(0x0123, 10);
	const dos::Allocation foreign = dos::AllocateMemory(0x0010);
	ASSERT_TRUE(foreign.ok());
	// An owner other than the program's prefix makes the block foreign. It lies between the two
	// further blocks, so the writer has to step over it instead of stopping there, and the count
	// stays at 2.
	dos::McbView{static_cast<uint16_t>(foreign.segment - 1)}.SetOwner(0x0008);
	const uint16_t b = ExtraBlock(0x0040, 20);
	const uint16_t own = static_cast<uint16_t>(psp_ - 1);
	const uint16_t own_paras = dos::McbView{own}.SizeParas();
	const uint32_t s = own_paras - 88u + (0x0123 + 2) + (0x0040 + 2);

	// Offset 0590h from the control paragraph is 89 paragraphs: the control paragraph itself and
	// the 88 resident ones.
	std::string expected = Bytes(own, 0x0590, own_paras - 88u);
	// The length 0124h is the block's 0123h paragraphs plus its control paragraph. The last field
	// is 1 while another record follows and 0 in the final one, as in the record for the second
	// block.
	BlockRecord ra{a, 0x0123, 0, 0x0124, 1};
	const auto rec_a = EncodeBlockRecord(ra);
	expected.append(reinterpret_cast<const char *>(rec_a.data()), 16);
	expected += Bytes(a, 0, 0x0124);
	BlockRecord rb{b, 0x0040, 0, 0x0041, 0};
	const auto rec_b = EncodeBlockRecord(rb);
	expected.append(reinterpret_cast<const char *>(rec_b.data()), 16);
	expected += Bytes(b, 0, 0x0041);
	ASSERT_EQ(expected.size(), s * 16);
	EXPECT_EQ(rec_a[8], 1);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(rec_a.data()) + 10, 6),
	          std::string(6, '\0'));

	// All three rounds compare with the one expected string and nothing is swapped back in
	// between, so writing the stream must leave the program's blocks unchanged.
	for (const uint16_t flags : {uint16_t{0x4001}, uint16_t{0x4002}, uint16_t{0x4084}}) {
		ASSERT_GT(Prepare(flags), 0) << flags;
		EXPECT_EQ(SwapInfo.FirstExtraBlock, a);
		EXPECT_EQ(SwapInfo.ExtraBlockCount, 2);
		ASSERT_EQ(SwapOut(SwapInfo, psp_), 0) << flags;
		// SwapOut leaves the file open. It is closed before being read through the host, and the
		// handle is overwritten so that the release does not get one that is already closed.
		if (SwapInfo.SwapMedium == MediumFile) {
			dos::Close(SwapInfo.SwapHandle);
			SwapInfo.SwapHandle = 0xFFFF;
		}
		EXPECT_EQ(Stream(s), expected) << flags;
		ReleaseSwapSpace(SwapInfo);
	}
}

// Own blocks of 0800h, 08FFh and 0900h paragraphs above the resident area: a file swap of
// 0900h paragraphs takes two writes, the others one.
TEST_F(MediaTest, FilePiecesOf0800hParagraphs)
{
	struct Case {
		uint16_t paras;
		bool two_writes;
	} cases[] = {{0x0800, false}, {0x08FF, false}, {0x0900, true}, {0x1100, true}};
	for (const Case &c : cases) {
		machine::ResetSettings();
		// Adding the 88 resident paragraphs leaves exactly the wanted number to swap. There are no
		// further blocks, so every write belongs to the own block.
		machine::Settings().dos.image_size_paras = static_cast<uint16_t>(c.paras + 88);
		Managers(false, false);
		ASSERT_EQ(Prepare(0x4084), 4);
		// Armed after Prepare, so that the write which pre-allocates the file is not counted. If
		// SwapOut needs only one write, the failure never strikes and the result is 0.
		machine::FailCall(Call::Write, 2, 0);
		const int16_t out = SwapOut(SwapInfo, psp_);
		EXPECT_EQ(out, c.two_writes ? SwapWriteFailed : 0) << c.paras;
		if (out == 0) {
			ReleaseSwapSpace(SwapInfo);
		}
		EXPECT_FALSE(Exists(HostPathOf(SwapFileName()))) << c.paras;
	}
}

// For the file, counting starts before SpawnProgram prepares the space: write 1 pre-allocates,
// write 2 carries the own block and write 3 the first record. For extended memory, move 1 is the
// own block and move 2 the record. Whatever the medium, the caller sees 0502h and the child never
// starts.
TEST_F(MediaTest, WriterFailuresReleaseTheSwapSpace)
{
	ExtraBlock(0x0100, 3);
	struct Case {
		const char *what;
		bool ems, xms;
		Call call;
		unsigned nth;
		uint16_t code;
		int16_t result;
	} cases[] = {
	    {"mapping", true, false, Call::EmsMap, 1, 0x8A, 0x0502},
	    {"mapping of a later page", true, false, Call::EmsMap, 2, 0x8A, 0x0502},
	    {"move of the own block", false, true, Call::XmsMove, 1, 0xA7, 0x0502},
	    {"move of a record", false, true, Call::XmsMove, 2, 0xA7, 0x0502},
	    {"short write", false, false, Call::Write, 2, 0, 0x0502},
	    {"failed write of a record", false, false, Call::Write, 3, 29, 0x0502},
	    {"close after writing", false, false, Call::Close, 1, 6, 0x0502},
	};
	for (const Case &c : cases) {
		machine::ResetSettings();
		Managers(c.ems, c.xms);
		ExtraBlock(0x0100, 3);
		const auto before = Trace();
		const auto files = Files();
		machine::FailCall(c.call, c.nth, c.code);
		EXPECT_EQ(SpawnProgram("PROBE", "-exit 0", 0x0207, 0xFFFF, true), c.result)
		    << c.what;
		EXPECT_FALSE(Exists("WORK/probe-report.txt")) << c.what;
		ExpectNothingLeft(before, files, c.what);
	}
}

// Prepare counts the further blocks and SwapOut looks for them again. Freeing one in between, by
// its memory segment and not its control paragraph, leaves the count too high; the writer must
// report that and give back the expanded memory.
TEST_F(MediaTest, ACountedBlockThatIsGoneFailsTheSwapOut)
{
	const uint16_t extra = ExtraBlock(0x0100, 3);
	ASSERT_EQ(Prepare(0x4001), 1);
	dos::FreeMemory(static_cast<uint16_t>(extra + 1));
	EXPECT_EQ(SwapOut(SwapInfo, psp_), CountedBlockMissing);
	EXPECT_EQ(ems::OpenHandles(), 0);
}

} // namespace
