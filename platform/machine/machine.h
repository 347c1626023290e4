// The emulated machine: 1 MiB of conventional memory addressed by segment and offset, the
// video BIOS answers and the CGA status register. Its settings have defaults for everyday
// runs (a VGA in colour text mode 3) and are set by tests, in-process or through the
// environment (KORVEL_VIDEO=mda|cga|ega-mono|ega-colour|mcga|vga, KORVEL_VIDEO_MODE=n).
#pragma once

#include <cstdint>

namespace machine
{

constexpr uint32_t MemorySize = 1u << 20;
constexpr uint16_t MonoVideoSegment = 0xB000;
constexpr uint16_t ColourVideoSegment = 0xB800;
constexpr uint16_t CgaStatusPort = 0x3DA;

constexpr uint32_t Linear(uint16_t segment, uint16_t offset)
{
	return ((static_cast<uint32_t>(segment) << 4) + offset) & (MemorySize - 1);
}

uint8_t *Memory(); // the whole 1 MiB
uint8_t Peek(uint16_t segment, uint16_t offset);
// Stores a byte. A store into the video memory of a CGA while the display is not in a
// retrace shows as snow; the machine counts such stores.
void Poke(uint16_t segment, uint16_t offset, uint8_t value);
// Stores a 16-bit word, low byte first, as one store (a screen cell: character, attribute).
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
uint16_t PeekWord(uint16_t segment, uint16_t offset);

// A real-mode far address, kept in memory as offset then segment.
struct FarPointer {
	uint16_t segment = 0;
	uint16_t offset = 0;
	bool operator==(const FarPointer &) const = default;
};
FarPointer PeekFar(uint16_t segment, uint16_t offset);
void PokeFar(uint16_t segment, uint16_t offset, FarPointer value);
constexpr uint32_t Linear(FarPointer p)
{
	return Linear(p.segment, p.offset);
}

enum class Adapter : uint8_t { Mda, Cga, EgaMono, EgaColour, Mcga, Vga };

struct VideoSettings {
	Adapter adapter = Adapter::Vga;
	uint8_t mode = 3;
};

VideoSettings &Video();
// Applies KORVEL_VIDEO and KORVEL_VIDEO_MODE from the environment; an unknown value leaves
// the default and returns false.
bool ApplyVideoEnvironment();

// The segment the text screen lives at in the current mode: B000h in mode 7, else B800h.
uint16_t ScreenSegment();

// Registers of a BIOS call.
struct Regs {
	uint8_t al = 0, ah = 0, bl = 0, bh = 0, cl = 0, ch = 0, dl = 0, dh = 0;
	uint16_t cx() const { return static_cast<uint16_t>(ch << 8 | cl); }
	void set_cx(uint16_t v)
	{
		cl = static_cast<uint8_t>(v & 0xFF);
		ch = static_cast<uint8_t>(v >> 8);
	}
};

// Interrupt 10h: services 0Fh, 1Ch and 12h answer as the configured adapter does; other
// services leave the registers unchanged.
void Int10(Regs &regs);

// Port input; the CGA status register (3DAh) runs through display and retrace phases,
// one step per read.
uint8_t InPort(uint16_t port);

// Counters for tests: status-register reads and snowy stores since the last reset.
uint32_t StatusReads();
uint32_t SnowyStores();
void ResetCounters();

} // namespace machine
