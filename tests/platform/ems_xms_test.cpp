// The expanded-memory manager and the extended-memory driver of the emulated machine:
// allocation, mapping and moving with the bytes really going to and fro, their error
// codes, settings and single failing calls.
#include "platform/dos/memory.h"
#include "platform/machine/ems.h"
#include "platform/machine/settings.h"
#include "platform/machine/xms.h"
#include "platform/start/startup.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

using machine::FarPointer;

// Runs the expanded-memory and extended-memory calls against the emulated machine and checks both
// the answers and the bytes that arrive. The EMS tests allocate pages, map them into the page
// frame and read or write them there through At. The XMS tests allocate blocks and pass a move
// structure, built in emulated memory by Move, to the driver's entry point. Limits, presence and
// version are set through machine::Settings, and machine::FailCall arms single failures. That
// state is shared, so platform::ResetForTests runs before and after each test.
class EmsXmsTest : public ::testing::Test
{
protected:
	void SetUp() override { platform::ResetForTests(); }
	void TearDown() override { platform::ResetForTests(); }

	// Gives a host pointer straight into emulated memory, so a test can read and write many bytes
	// at once. The range is not checked here; the caller must stay inside the area it means.
	static uint8_t *At(uint16_t segment, uint16_t offset = 0)
	{
		return machine::Memory() + machine::Linear(segment, offset);
	}
};

// ---- Expanded memory ----

TEST_F(EmsXmsTest, PagesMappedIntoTheFrameAreReallyCopiedInAndOut)
{
	EXPECT_EQ(ems::GetStatus(), ems::Status::Ok);
	EXPECT_EQ(ems::GetVersion().version_bcd, 0x40);
	const ems::Frame frame = ems::GetPageFrame();
	ASSERT_EQ(frame.status, ems::Status::Ok);
	const ems::Allocation a = ems::AllocatePages(3);
	ASSERT_EQ(a.status, ems::Status::Ok);
	// The untouched pool has 256 pages, so 253 remain. The same 256 must be back after the
	// deallocation at the end.
	EXPECT_EQ(ems::GetPageCounts().free_pages, 256 - 3);

	// Write a different byte pattern into each of three logical pages through page 0.
	for (uint16_t page = 0; page < 3; ++page) {
		// Mapping the next logical page has to save the one it pushes out of physical page 0. The
		// patterns are 0x11, 0x22 and 0x33, so a page that was lost or mixed up with another
		// shows.
		ASSERT_EQ(ems::MapPage(a.handle, page, 0), ems::Status::Ok);
		std::memset(At(frame.segment), 0x11 * (page + 1), ems::PageBytes);
	}
	// Page 2 is still mapped after the loop. Unmapping it saves its 0x33 bytes first; otherwise
	// the clearing below would count as a write to that page.
	ASSERT_EQ(ems::MapPage(a.handle, ems::UnmapPage, 0), ems::Status::Ok);
	std::memset(At(frame.segment), 0, ems::PageBytes); // the frame is not the page
	for (uint16_t page = 0; page < 3; ++page) {
		ASSERT_EQ(ems::MapPage(a.handle, page, 0), ems::Status::Ok);
		EXPECT_EQ(At(frame.segment)[0], 0x11 * (page + 1));
		// The last byte is checked as well as the first, to catch a copy that stops short of a
		// full page.
		EXPECT_EQ(At(frame.segment)[ems::PageBytes - 1], 0x11 * (page + 1));
	}
	// Another physical page shows the same logical page's contents.
	ASSERT_EQ(ems::MapPage(a.handle, 1, 3), ems::Status::Ok);
	// Physical page 3 begins three page sizes into the frame. Logical page 1 was filled with 0x11
	// * 2, which is 0x22.
	EXPECT_EQ(At(frame.segment, 3 * ems::PageBytes)[5], 0x22);

	EXPECT_EQ(ems::OpenHandles(), 1);
	EXPECT_EQ(ems::DeallocatePages(a.handle), ems::Status::Ok);
	EXPECT_EQ(ems::OpenHandles(), 0);
	EXPECT_EQ(ems::GetPageCounts().free_pages, 256);
}

// Pages allocated after others were freed (the manager keeps their host memory for the
// next allocation) start as zeros, whatever size they have, as fresh pages do.
TEST_F(EmsXmsTest, PagesAllocatedAfterOthersWereFreedStartAsZeros)
{
	const ems::Frame frame = ems::GetPageFrame();
	// The second round asks for the size just freed, the third for fewer pages and the last for
	// more than any round before.
	for (const int count : {3, 3, 1, 5}) {
		const auto pages = static_cast<uint16_t>(count);
		const ems::Allocation a = ems::AllocatePages(pages);
		ASSERT_EQ(a.status, ems::Status::Ok);
		for (uint16_t page = 0; page < pages; ++page) {
			ASSERT_EQ(ems::MapPage(a.handle, page, 0), ems::Status::Ok);
			const uint8_t *bytes = At(frame.segment);
			EXPECT_TRUE(std::all_of(bytes, bytes + ems::PageBytes,
			                        [](uint8_t b) { return b == 0; }))
			    << pages << " " << page;
			// Dirties the page, so that a later round given the same memory uncleared would find
			// 0x5A instead of zeros.
			std::memset(At(frame.segment), 0x5A, ems::PageBytes);
		}
		// The last page is still in the frame. Unmapping it carries its 0x5A bytes back into its
		// own memory before that is freed.
		ASSERT_EQ(ems::MapPage(a.handle, ems::UnmapPage, 0), ems::Status::Ok);
		EXPECT_EQ(ems::DeallocatePages(a.handle), ems::Status::Ok);
	}
}

TEST_F(EmsXmsTest, TheManagerAnswersItsErrorCodes)
{
	// With 10 pages in all, a request for 11 can never be met. Once 8 are taken, a request for 3
	// is within the total but above the 2 still free, and gets the other error.
	machine::Settings().ems.total_pages = 10;
	EXPECT_EQ(ems::AllocatePages(0).status, ems::Status::ZeroPages);
	EXPECT_EQ(ems::AllocatePages(11).status, ems::Status::MoreThanTotalPages);
	const ems::Allocation a = ems::AllocatePages(8);
	ASSERT_EQ(a.status, ems::Status::Ok);
	EXPECT_EQ(ems::AllocatePages(3).status, ems::Status::MoreThanFreePages);
	// The handle owns logical pages 0 to 7 and the frame has physical pages 0 to 3, so 8 and 4 are
	// the first numbers out of range.
	EXPECT_EQ(ems::MapPage(a.handle, 8, 0), ems::Status::LogicalPageOutOfRange);
	EXPECT_EQ(ems::MapPage(a.handle, 0, 4), ems::Status::PhysicalPageOutOfRange);
	EXPECT_EQ(ems::MapPage(a.handle + 1, 0, 0), ems::Status::InvalidHandle);
	EXPECT_EQ(ems::DeallocatePages(a.handle + 1), ems::Status::InvalidHandle);
	EXPECT_EQ(ems::DeallocatePages(a.handle), ems::Status::Ok);
	EXPECT_EQ(ems::DeallocatePages(a.handle), ems::Status::InvalidHandle);
}

TEST_F(EmsXmsTest, AManagerThatIsAbsentOrNotWorkingOrOldAnswersSo)
{
	machine::Settings().ems.status = 0x80;
	EXPECT_EQ(ems::GetStatus(), ems::Status::InternalError);
	EXPECT_EQ(ems::AllocatePages(1).status, ems::Status::InternalError);
	machine::Settings().ems.status = 0;
	machine::Settings().ems.version_bcd = 0x32;
	EXPECT_EQ(ems::GetVersion().version_bcd, 0x32);

	// Without a manager vector 67h leads to a bare IRET: AH comes back as it went.
	machine::Settings().ems.present = false;
	dos::LayOutMemory();
	// The values expected are the function numbers that the calls load into AH: 40h for the
	// status, 43h for allocation, 46h for the version. None of them is zero, so none can pass for
	// Ok.
	EXPECT_EQ(static_cast<uint8_t>(ems::GetStatus()), 0x40);
	EXPECT_EQ(static_cast<uint8_t>(ems::AllocatePages(1).status), 0x43);
	EXPECT_EQ(static_cast<uint8_t>(ems::GetVersion().status), 0x46);
}

TEST_F(EmsXmsTest, EveryManagerCallCanBeMadeToFailOnce)
{
	const ems::Allocation a = ems::AllocatePages(2);
	ASSERT_EQ(a.status, ems::Status::Ok);
	struct Case {
		machine::Call call;
		std::function<ems::Status()> run;
	};
	const std::vector<Case> cases = {
	    {machine::Call::EmsStatus, [] { return ems::GetStatus(); }},
	    {machine::Call::EmsFrame, [] { return ems::GetPageFrame().status; }},
	    {machine::Call::EmsVersion, [] { return ems::GetVersion().status; }},
	    {machine::Call::EmsMap, [&] { return ems::MapPage(a.handle, 1, 0); }},
	    {machine::Call::EmsAllocate,
	     [] {
		     const ems::Allocation b = ems::AllocatePages(1);
		     // The second run succeeds and must give its page back, or the count of open handles
		     // below would be 2.
		     if (b.status == ems::Status::Ok) {
			     ems::DeallocatePages(b.handle);
		     }
		     return b.status;
	     }},
	};
	for (const Case &c : cases) {
		// Arms just the next call of this kind. The first run must report 0x81 and the second must
		// work again, which shows that the failure is used up.
		machine::FailCall(c.call, 1, 0x81);
		EXPECT_EQ(c.run(), ems::Status::HardwareMalfunction);
		EXPECT_EQ(c.run(), ems::Status::Ok);
	}
	// Deallocation stands outside the table because the handle has to be checked between the
	// failing call and the one that succeeds.
	machine::FailCall(machine::Call::EmsDeallocate, 1, 0x80);
	EXPECT_EQ(ems::DeallocatePages(a.handle), ems::Status::InternalError);
	EXPECT_EQ(ems::OpenHandles(), 1); // a failed deallocation keeps the pages
	EXPECT_EQ(ems::DeallocatePages(a.handle), ems::Status::Ok);
}

// ---- Extended memory ----

// Writes a move structure at 0x0900:0 and moves with it.
xms::Answer Move(uint32_t length, uint16_t source_handle, uint32_t source_offset,
                 uint16_t destination_handle, uint32_t destination_offset)
{
	const FarPointer m{0x0900, 0};
	// Stores the low word first. For SegOff(0x3000, 0) that puts offset 0 at the field and segment
	// 0x3000 two bytes on, the layout of a real-mode far pointer.
	const auto put32 = [&](uint16_t at, uint32_t v) {
		machine::PokeWord(m.segment, at, static_cast<uint16_t>(v & 0xFFFF));
		machine::PokeWord(m.segment, static_cast<uint16_t>(at + 2),
		                  static_cast<uint16_t>(v >> 16));
	};
	put32(xms::move::LengthBytes, length);
	machine::PokeWord(m.segment, xms::move::SourceHandle, source_handle);
	put32(xms::move::SourceOffset, source_offset);
	machine::PokeWord(m.segment, xms::move::DestinationHandle, destination_handle);
	put32(xms::move::DestinationOffset, destination_offset);
	return xms::Move(xms::DriverEntry(), m);
}

// Packs an address for a move's offset field: 0x3000 and 0 give 0x30000000. The driver reads the
// field this way only when the handle beside it is 0, meaning conventional memory.
uint32_t SegOff(uint16_t segment, uint16_t offset)
{
	return static_cast<uint32_t>(segment) << 16 | offset;
}

TEST_F(EmsXmsTest, BlocksAreMovedToAndFromConventionalMemoryByteForByte)
{
	ASSERT_EQ(xms::InstallationCheck(), 0x80);
	const FarPointer entry = xms::DriverEntry();
	EXPECT_EQ(xms::GetVersion(entry).ax, 0x0300);
	const xms::Answer a = xms::AllocateKb(entry, 64);
	ASSERT_TRUE(a.ok());
	EXPECT_EQ(xms::OpenHandles(), 1);

	uint8_t *source = machine::Memory() + machine::Linear(0x3000, 0);
	for (uint32_t i = 0; i < 0x8000; ++i) {
		// Neighbouring bytes differ and the pattern repeats only after 256 bytes, so data shifted
		// by the block offset of 16 would not compare equal.
		source[i] = static_cast<uint8_t>(i * 7 + 3);
	}
	// Out to offset 16 of the block, back to another place in conventional memory.
	ASSERT_TRUE(Move(0x8000, 0, SegOff(0x3000, 0), a.dx, 16).ok());
	ASSERT_TRUE(Move(0x8000, a.dx, 16, 0, SegOff(0x5000, 0)).ok());
	EXPECT_EQ(std::memcmp(source, machine::Memory() + machine::Linear(0x5000, 0), 0x8000), 0);

	EXPECT_TRUE(xms::Free(entry, a.dx).ok());
	EXPECT_EQ(xms::OpenHandles(), 0);
}

TEST_F(EmsXmsTest, TheDriverAnswersItsErrorCodes)
{
	machine::Settings().xms.total_kb = 100;
	const FarPointer entry = xms::DriverEntry();
	EXPECT_EQ(xms::AllocateKb(entry, 101).bl, xms::Error::OutOfMemory);
	const xms::Answer a = xms::AllocateKb(entry, 1);
	ASSERT_TRUE(a.ok());
	const uint16_t h = a.dx;
	const auto other = static_cast<uint16_t>(h + 1);
	// Each row breaks one rule. Length 3 is odd. Offset 1024 - 14 is 1010, and 16 bytes from there
	// end at 1026, 2 past the 1 KB block. FFFF:FFF0 is linear 0x10FFE0, and 32 bytes from there
	// run past 0x10FFEF, the highest address a segment and offset can name.
	const struct {
		uint32_t length;
		uint16_t sh;
		uint32_t so;
		uint16_t dh;
		uint32_t d_off;
		xms::Error error;
	} cases[] = {
	    {3, 0, 0, h, 0, xms::Error::InvalidLength},
	    {16, other, 0, 0, SegOff(0x3000, 0), xms::Error::InvalidSourceHandle},
	    {16, 0, SegOff(0x3000, 0), other, 0, xms::Error::InvalidDestinationHandle},
	    {16, h, 1024 - 14, 0, SegOff(0x3000, 0), xms::Error::InvalidSourceOffset},
	    {16, 0, SegOff(0x3000, 0), h, 1024 - 14, xms::Error::InvalidDestinationOffset},
	    {32, 0, SegOff(0xFFFF, 0xFFF0), h, 0, xms::Error::InvalidSourceOffset},
	};
	for (const auto &c : cases) {
		const xms::Answer r = Move(c.length, c.sh, c.so, c.dh, c.d_off);
		// A failed call answers 0 in AX and gives the reason in BL, so both are checked.
		EXPECT_EQ(r.ax, 0) << static_cast<int>(c.error);
		EXPECT_EQ(r.bl, c.error);
	}
	EXPECT_TRUE(Move(1024, 0, SegOff(0x3000, 0), h, 0).ok()); // the whole block
	EXPECT_EQ(xms::Free(entry, h + 1).bl, xms::Error::InvalidHandle);
	// At an address that is not the driver's entry point nothing answers as the driver.
	EXPECT_EQ(xms::AllocateKb(FarPointer{0x1234, 0}, 1).bl, xms::Error::NotImplemented);
	EXPECT_TRUE(xms::Free(entry, h).ok());
}

TEST_F(EmsXmsTest, AnAbsentDriverIsNotFound)
{
	machine::Settings().xms.present = false;
	EXPECT_EQ(xms::InstallationCheck(), 0x00);
	EXPECT_EQ(xms::DriverEntry(), FarPointer{});
	EXPECT_FALSE(xms::AllocateKb(xms::DriverEntry(), 1).ok());
}

TEST_F(EmsXmsTest, EveryDriverCallCanBeMadeToFailOnce)
{
	const FarPointer entry = xms::DriverEntry();
	const xms::Answer a = xms::AllocateKb(entry, 4);
	ASSERT_TRUE(a.ok());
	// The count of 2 lets the first move through, fails the second with 0xA9 and leaves the third
	// alone.
	machine::FailCall(machine::Call::XmsMove, 2, 0xA9);
	EXPECT_TRUE(Move(16, 0, SegOff(0x3000, 0), a.dx, 0).ok());
	EXPECT_EQ(Move(16, 0, SegOff(0x3000, 0), a.dx, 0).bl, xms::Error::ParityError);
	EXPECT_TRUE(Move(16, 0, SegOff(0x3000, 0), a.dx, 0).ok());
	machine::FailCall(machine::Call::XmsAllocate, 1, 0xA0);
	EXPECT_EQ(xms::AllocateKb(entry, 1).bl, xms::Error::OutOfMemory);
	machine::FailCall(machine::Call::XmsFree, 1, 0xA2);
	EXPECT_EQ(xms::Free(entry, a.dx).bl, xms::Error::InvalidHandle);
	// The refused Free must leave the block allocated, so the same handle can still be freed
	// below.
	EXPECT_EQ(xms::OpenHandles(), 1);
	EXPECT_TRUE(xms::Free(entry, a.dx).ok());
}

} // namespace
