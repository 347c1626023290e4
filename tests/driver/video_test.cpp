// The video module over the emulated machine: the adapter classes and segments the BIOS
// answers lead to, and the cells WriteAt stores, with and without the CGA retrace waits.
#include "driver/video.h"
#include "platform/machine/machine.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace
{

using machine::Adapter;

class VideoTest : public ::testing::Test
{
protected:
	void SetUp() override { saved_ = machine::Video(); }
	void TearDown() override
	{
		machine::Video() = saved_;
		InitVideo();
	}
	void Use(Adapter adapter, uint8_t mode)
	{
		machine::Video().adapter = adapter;
		machine::Video().mode = mode;
		InitVideo();
	}
	// Fills the whole of one screen page with a pattern WriteAt never writes.
	static void Scribble(uint16_t segment)
	{
		for (uint16_t off = 0; off < 4000; ++off) {
			machine::Poke(segment, off, 0xEE);
		}
	}
	machine::VideoSettings saved_;
};

TEST_F(VideoTest, AdapterClassAndSegment)
{
	struct Case {
		Adapter adapter;
		uint8_t mode;
		uint8_t expected_class;
		uint16_t segment;
	};
	const Case cases[] = {
	    {Adapter::Mda, 7, MonoAdapter, 0xB000},
	    {Adapter::Cga, 3, CgaAdapter, 0xB800},
	    {Adapter::Cga, 6, CgaAdapter, 0xB800},
	    {Adapter::EgaColour, 3, EgaAdapter, 0xB800},
	    {Adapter::EgaMono, 7, EgaAdapter, 0xB000},
	    // An EGA set up for the other kind of display counts as what the mode says.
	    {Adapter::EgaColour, 7, MonoAdapter, 0xB000},
	    {Adapter::EgaMono, 3, CgaAdapter, 0xB800},
	    {Adapter::Mcga, 3, McgaAdapter, 0xB800},
	    {Adapter::Vga, 3, VgaAdapter, 0xB800},
	    {Adapter::Vga, 7, VgaAdapter, 0xB000},
	};
	for (const Case &c : cases) {
		const std::string what = "adapter " + std::to_string(static_cast<int>(c.adapter)) +
		                         " mode " + std::to_string(c.mode);
		Use(c.adapter, c.mode);
		EXPECT_EQ(GetVideoMode(), c.mode) << what;
		EXPECT_EQ(DetectAdapter(), c.expected_class) << what;
		EXPECT_EQ(VideoSegment, c.segment) << what;
		EXPECT_EQ(AvoidSnow, c.expected_class == CgaAdapter) << what;
	}
}

TEST_F(VideoTest, WriteAtStoresConsecutiveCellsAndWrapsPastColumn80)
{
	for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
		Use(mode == 7 ? Adapter::Mda : Adapter::Vga, mode);
		Scribble(VideoSegment);
		WriteAt("XYZ", 3, 79, 0x4E);
		const uint16_t first = (3 - 1) * 160 + (79 - 1) * 2;
		const uint8_t expected[] = {'X', 0x4E, 'Y', 0x4E, 'Z', 0x4E, 0xEE};
		for (uint16_t i = 0; i < sizeof expected; ++i) {
			EXPECT_EQ(machine::Peek(VideoSegment, static_cast<uint16_t>(first + i)),
			          expected[i])
			    << "mode " << int{mode} << " byte " << i;
		}
		EXPECT_EQ(machine::Peek(VideoSegment, static_cast<uint16_t>(first - 1)), 0xEE);
		// Row 4, column 1 holds the Z: the text went on at the start of the next row.
		EXPECT_EQ(machine::Peek(VideoSegment, (4 - 1) * 160), 'Z');
	}
}

TEST_F(VideoTest, EmptyTextWritesNothing)
{
	Use(Adapter::Cga, 3);
	Scribble(VideoSegment);
	machine::ResetCounters();
	WriteAt("", 1, 1, 0x07);
	for (uint16_t off = 0; off < 4000; ++off) {
		ASSERT_EQ(machine::Peek(VideoSegment, off), 0xEE) << off;
	}
	EXPECT_EQ(machine::StatusReads(), 0u);
}

TEST_F(VideoTest, OnlyACgaWaitsForTheRetrace)
{
	const std::string text(200, '#');
	for (Adapter adapter :
	     {Adapter::Mda, Adapter::EgaMono, Adapter::EgaColour, Adapter::Mcga, Adapter::Vga}) {
		Use(adapter, adapter == Adapter::Mda || adapter == Adapter::EgaMono ? 7 : 3);
		machine::ResetCounters();
		WriteAt(String255(text), 1, 1, 0x07);
		EXPECT_EQ(machine::StatusReads(), 0u) << static_cast<int>(adapter);
	}

	Use(Adapter::Cga, 3);
	machine::ResetCounters();
	WriteAt(String255(text), 1, 1, 0x07);
	EXPECT_EQ(machine::SnowyStores(), 0u);
	EXPECT_GE(machine::StatusReads(), text.size());

	// Without the waits the same writes show as snow: the counter does see them.
	AvoidSnow = false;
	machine::ResetCounters();
	WriteAt(String255(text), 1, 1, 0x07);
	EXPECT_GT(machine::SnowyStores(), 0u);
}

} // namespace
