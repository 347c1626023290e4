#include "driver/video.h"

#include "platform/machine/machine.h"

uint16_t VideoSegment = ColourSegment;
bool AvoidSnow = false;

namespace
{

constexpr uint8_t MonoTextMode = 7;
constexpr uint16_t CgaStatusRegister = 0x3DA;
constexpr uint8_t InRetrace = 0x01;         // bit 0: a horizontal or vertical retrace
constexpr uint8_t InVerticalRetrace = 0x08; // bit 3: the vertical retrace

// Waits for a moment when a store into CGA memory cannot disturb the picture: at once in
// the vertical retrace, otherwise at the start of the next horizontal retrace.
void WaitForRetrace()
{
	if ((machine::InPort(CgaStatusRegister) & InVerticalRetrace) != 0) {
		return;
	}
	while ((machine::InPort(CgaStatusRegister) & InRetrace) != 0) {
	}
	while ((machine::InPort(CgaStatusRegister) & InRetrace) == 0) {
	}
}

// Stores one cell, character and attribute together in one 16-bit store.
void StoreCell(uint16_t offset, uint8_t character, uint8_t attribute)
{
	machine::PokeWord(VideoSegment, offset, static_cast<uint16_t>(attribute << 8 | character));
}

} // namespace

uint8_t GetVideoMode()
{
	machine::Regs regs;
	regs.ah = 0x0F;
	machine::Int10(regs);
	return regs.al;
}

uint8_t DetectAdapter()
{
	const uint8_t mode = GetVideoMode();

	machine::Regs state; // video state buffer size: only a VGA knows it
	state.ah = 0x1C;
	state.al = 0x00;
	state.set_cx(0xFFFF);
	machine::Int10(state);
	if (state.al == 0x1C) {
		return VgaAdapter;
	}

	machine::Regs addressing; // video addressing: an MCGA answers it
	addressing.ah = 0x12;
	addressing.bl = 0x32;
	machine::Int10(addressing);
	if (addressing.al == 0x12) {
		return McgaAdapter;
	}

	machine::Regs ega; // EGA information: CX changes, BH 0 for colour, 1 for monochrome
	ega.ah = 0x12;
	ega.bl = 0x10;
	ega.bh = 0xFF;
	ega.set_cx(0xFFFF);
	machine::Int10(ega);
	if (ega.cx() != 0xFFFF && (ega.bh == 0 || ega.bh == 1)) {
		const bool mono_setting = ega.bh == 1;
		if (mono_setting == (mode == MonoTextMode)) {
			return EgaAdapter;
		}
	}

	return mode == MonoTextMode ? MonoAdapter : CgaAdapter;
}

void InitVideo()
{
	VideoSegment = GetVideoMode() == MonoTextMode ? MonoSegment : ColourSegment;
	AvoidSnow = DetectAdapter() == CgaAdapter;
}

void WriteAt(const String255 &Text, int Row, int Column, uint8_t Attribute)
{
	// Offsets wrap within the segment, as 16-bit address arithmetic does.
	auto offset = static_cast<uint16_t>((Row - 1) * 160 + (Column - 1) * 2);
	for (std::size_t i = 0; i < Text.size(); ++i) {
		if (AvoidSnow) {
			WaitForRetrace();
		}
		StoreCell(offset, static_cast<uint8_t>(Text[i]), Attribute);
		offset = static_cast<uint16_t>(offset + 2);
	}
}
