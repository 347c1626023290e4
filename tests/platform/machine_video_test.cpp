// The emulated video BIOS and CGA status register, per adapter, as the video module's
// adapter detection asks them.
#include "platform/machine/machine.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

using machine::Adapter;

// The emulated machine keeps its video settings and counters outside any test object, so the
// fixture saves the settings in SetUp, puts them back in TearDown and zeroes the counters before
// each test. Both environment variables are cleared before and after, so neither the caller's
// shell nor an earlier test can choose the adapter.
class MachineVideoTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		saved_ = machine::Video();
		machine::ResetCounters();
		unsetenv("KORVEL_VIDEO");
		unsetenv("KORVEL_VIDEO_MODE");
	}
	void TearDown() override
	{
		machine::Video() = saved_;
		unsetenv("KORVEL_VIDEO");
		unsetenv("KORVEL_VIDEO_MODE");
	}
	machine::VideoSettings saved_;
};

// Loads the registers, raises the video interrupt and returns what it left in them. BH and CX
// default to all ones, so a service that doesn't answer can be recognised by finding them
// unchanged.
machine::Regs Ask(uint8_t ah, uint8_t al, uint8_t bl, uint8_t bh = 0xFF, uint16_t cx = 0xFFFF)
{
	machine::Regs r;
	r.ah = ah;
	r.al = al;
	r.bl = bl;
	r.bh = bh;
	r.set_cx(cx);
	machine::Int10(r);
	return r;
}

struct AdapterCase {
	Adapter adapter;
	uint8_t mode;
	bool state_size_answered; // 1Ch -> AL = 1Ch
	bool addressing_answered; // 12h/32h -> AL = 12h
	int ega_bh;               // 12h/10h -> BH (-1: registers unchanged)
};

class AdapterAnswers : public MachineVideoTest, public ::testing::WithParamInterface<AdapterCase>
{
};

TEST_P(AdapterAnswers, BiosServicesAnswerAsTheAdapterDoes)
{
	const AdapterCase c = GetParam();
	machine::Video() = {c.adapter, c.mode};

	const machine::Regs mode = Ask(0x0F, 0, 0);
	EXPECT_EQ(mode.al, c.mode);
	EXPECT_EQ(mode.ah, 80);
	EXPECT_EQ(mode.bh, 0);

	// AL goes in as 0, so reading the function number back can only come from the service's
	// answer.
	EXPECT_EQ(Ask(0x1C, 0x00, 0).al == 0x1C, c.state_size_answered);
	EXPECT_EQ(Ask(0x12, 0x00, 0x32).al == 0x12, c.addressing_answered);

	const machine::Regs ega = Ask(0x12, 0x00, 0x10, 0xFF, 0xFFFF);
	if (c.ega_bh < 0) {
		EXPECT_EQ(ega.bh, 0xFF);
		EXPECT_EQ(ega.cx(), 0xFFFF);
		EXPECT_EQ(ega.bl, 0x10);
	} else {
		EXPECT_EQ(ega.bh, c.ega_bh);
		EXPECT_NE(ega.cx(), 0xFFFF);
	}
}

// Mda and Cga give the same three answers and differ only in the mode, 7 against 3. The two EGA
// rows differ in BH as well, Mcga adds the 12h/32h answer, and Vga alone answers 1Ch.
INSTANTIATE_TEST_SUITE_P(EveryAdapter, AdapterAnswers,
                         ::testing::Values(AdapterCase{Adapter::Mda, 7, false, false, -1},
                                           AdapterCase{Adapter::Cga, 3, false, false, -1},
                                           AdapterCase{Adapter::EgaMono, 7, false, false, 1},
                                           AdapterCase{Adapter::EgaColour, 3, false, false, 0},
                                           AdapterCase{Adapter::Mcga, 3, false, true, 0},
                                           AdapterCase{Adapter::Vga, 3, true, true, 0}));

TEST_F(MachineVideoTest, OtherServicesLeaveTheRegistersAlone)
{
	const machine::Regs r = Ask(0x1C, 0x01, 0x00); // 1Ch with another subfunction
	EXPECT_EQ(r.al, 0x01);
	const machine::Regs s = Ask(0x00, 0x03, 0x00);
	EXPECT_EQ(s.al, 0x03);
	EXPECT_EQ(s.cx(), 0xFFFF);
}

TEST_F(MachineVideoTest, ScreenSegmentFollowsTheMode)
{
	machine::Video().mode = 7;
	EXPECT_EQ(machine::ScreenSegment(), 0xB000);
	machine::Video().mode = 3;
	EXPECT_EQ(machine::ScreenSegment(), 0xB800);
	machine::Video().mode = 2;
	EXPECT_EQ(machine::ScreenSegment(), 0xB800);
}

TEST_F(MachineVideoTest, EnvironmentChoosesAdapterAndMode)
{
	struct Case {
		const char *video;
		const char *mode;
		Adapter adapter;
		uint8_t expected_mode;
		bool ok;
	};
	// A mode that is given wins over the adapter's usual one, even 3 on Mda. The last three rows
	// are refused, yet leave usable settings: an unknown adapter ends as Vga in mode 3, and a mode
	// that isn't a number or doesn't fit a byte (256) leaves Cga in its mode 3.
	const Case cases[] = {
	    {"mda", nullptr, Adapter::Mda, 7, true},
	    {"mda", "3", Adapter::Mda, 3, true},
	    {"cga", nullptr, Adapter::Cga, 3, true},
	    {"ega-mono", nullptr, Adapter::EgaMono, 7, true},
	    {"ega-mono", "3", Adapter::EgaMono, 3, true},
	    {"ega-colour", "7", Adapter::EgaColour, 7, true},
	    {"mcga", nullptr, Adapter::Mcga, 3, true},
	    {"vga", nullptr, Adapter::Vga, 3, true},
	    {"hercules", nullptr, Adapter::Vga, 3, false},
	    {"cga", "x7", Adapter::Cga, 3, false},
	    {"cga", "256", Adapter::Cga, 3, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.video) + " " + (c.mode ? c.mode : "-"));
		machine::Video() = {};
		setenv("KORVEL_VIDEO", c.video, 1);
		if (c.mode) {
			setenv("KORVEL_VIDEO_MODE", c.mode, 1);
		} else {
			// Without this the 7 of the ega-colour row would still be set for the mcga row, which
			// expects 3.
			unsetenv("KORVEL_VIDEO_MODE");
		}
		EXPECT_EQ(machine::ApplyVideoEnvironment(), c.ok);
		EXPECT_EQ(machine::Video().adapter, c.adapter);
		EXPECT_EQ(machine::Video().mode, c.expected_mode);
	}
}

TEST_F(MachineVideoTest, CgaStatusRunsThroughDisplayAndBothRetraces)
{
	machine::Video() = {Adapter::Cga, 3};
	bool seen_display = false;
	bool seen_horizontal = false;
	bool seen_vertical = false;
	for (int i = 0; i < 12; ++i) {
		const uint8_t s = machine::InPort(machine::CgaStatusPort);
		EXPECT_FALSE((s & 0x08) && !(s & 0x01)) << "vertical retrace is a retrace too";
		// Bit 0 is set in both retraces and bit 3 only in the vertical one, so under the mask 09h
		// display reads 00h, horizontal retrace 01h and vertical retrace 09h.
		seen_display |= (s & 0x01) == 0;
		seen_horizontal |= (s & 0x09) == 0x01;
		seen_vertical |= (s & 0x09) == 0x09;
	}
	EXPECT_TRUE(seen_display && seen_horizontal && seen_vertical);
	EXPECT_EQ(machine::StatusReads(), 12u);
}

// What the snow-avoiding writer does for each cell: a store in a vertical retrace at once,
// else after the end of a horizontal retrace under way and the start of the next.
void StoreAvoidingSnow(uint16_t offset, uint8_t value)
{
	uint8_t s = machine::InPort(machine::CgaStatusPort);
	if (!(s & 0x08)) {
		// A horizontal retrace found under way may be almost over, so it is waited out and the
		// store goes at the start of the next. Both loops rely on the status changing from read to
		// read.
		while (s & 0x01) {
			s = machine::InPort(machine::CgaStatusPort);
		}
		while (!(s & 0x01)) {
			s = machine::InPort(machine::CgaStatusPort);
		}
	}
	machine::Poke(machine::ColourVideoSegment, offset, value);
}

TEST_F(MachineVideoTest, StoresOutsideARetraceCountAsSnowOnACga)
{
	machine::Video() = {Adapter::Cga, 3};
	for (uint16_t i = 0; i < 40; ++i) {
		StoreAvoidingSnow(i, 'x');
	}
	EXPECT_EQ(machine::SnowyStores(), 0u);
	// One read for each cell would give exactly 40, so more shows that some stores had to wait.
	EXPECT_GT(machine::StatusReads(), 40u);
	EXPECT_EQ(machine::Peek(0xB800, 39), 'x');

	// Full speed: the first store may fall in a retrace, the others have no read before.
	for (uint16_t i = 0; i < 10; ++i) {
		machine::Poke(0xB800, i, 'y');
	}
	// The last status read of the loop above may still cover the first of these ten stores, which
	// leaves nine certain ones.
	EXPECT_GE(machine::SnowyStores(), 9u);

	machine::ResetCounters();
	machine::Poke(0x1000, 0, 1); // ordinary memory is never snowy
	EXPECT_EQ(machine::SnowyStores(), 0u);
	EXPECT_EQ(machine::StatusReads(), 0u);
}

TEST_F(MachineVideoTest, OtherAdaptersShowNoSnow)
{
	machine::Video() = {Adapter::Vga, 3};
	// The same unguarded stores count as snow on a Cga, so only the adapter makes the difference
	// here.
	for (uint16_t i = 0; i < 10; ++i) {
		machine::Poke(0xB800, i, 'y');
	}
	machine::Video() = {Adapter::Mda, 7};
	machine::Poke(0xB000, 0, 'y');
	EXPECT_EQ(machine::SnowyStores(), 0u);
}

TEST_F(MachineVideoTest, MemoryIsAddressedBySegmentAndOffset)
{
	machine::Poke(0x1234, 0x0010, 0xAB);
	// 1234h:0010h is 12340h + 10h = 12350h, the same byte as 1235h:0000h.
	EXPECT_EQ(machine::Peek(0x1235, 0x0000), 0xAB);
	EXPECT_EQ(machine::Memory()[machine::Linear(0x1234, 0x10)], 0xAB);
	// Addresses past 1 MiB wrap around, as on the 8086.
	machine::Poke(0xFFFF, 0x0010, 0xCD);
	// FFFFh:0010h is FFFF0h + 10h = 100000h, one past the last 20-bit address, so it lands on 0.
	EXPECT_EQ(machine::Peek(0x0000, 0x0000), 0xCD);
}

} // namespace
