// The emulated machine: conventional memory, the video BIOS answers of the configured
// adapter and the CGA status register with its retrace phases.
#include "platform/machine/machine.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace machine
{
namespace
{

std::array<uint8_t, MemorySize> memory{};
VideoSettings video{};

// The status register runs through one display phase, one horizontal retrace (bit 0) and
// one vertical retrace (bits 0 and 3), one phase per read.
constexpr std::array<uint8_t, 3> status_phases = {0x00, 0x01, 0x09};
std::size_t next_phase = 0;

uint32_t status_reads = 0;
uint32_t snowy_stores = 0;
bool read_since_store = false;
bool last_read_in_retrace = false;

constexpr uint32_t video_memory_start = 0xB0000;
constexpr uint32_t video_memory_end = 0xC0000;

bool IsVideoMemory(uint32_t linear)
{
	return linear >= video_memory_start && linear < video_memory_end;
}

// The answer of an EGA to service 12h, BL = 10h: BH colour (0) or mono (1), BL the memory
// (3 = 256 KB), CH the feature bits, CL the switch settings of the card.
void AnswerEgaInformation(Regs &regs, bool mono)
{
	regs.bh = mono ? 1 : 0;
	regs.bl = 3;
	regs.ch = 0;
	regs.cl = mono ? 0x0B : 0x09;
}

} // namespace

uint8_t *Memory()
{
	return memory.data();
}

uint8_t Peek(uint16_t segment, uint16_t offset)
{
	return memory[Linear(segment, offset)];
}

// Counts a store into a CGA's video memory made outside a retrace.
static void NoteStore(uint32_t linear)
{
	if (IsVideoMemory(linear) && video.adapter == Adapter::Cga) {
		if (!read_since_store || !last_read_in_retrace) {
			++snowy_stores;
		}
		read_since_store = false;
	}
}

void Poke(uint16_t segment, uint16_t offset, uint8_t value)
{
	const uint32_t linear = Linear(segment, offset);
	NoteStore(linear);
	memory[linear] = value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
	const uint32_t linear = Linear(segment, offset);
	NoteStore(linear);
	memory[linear] = static_cast<uint8_t>(value & 0xFF);
	memory[Linear(segment, static_cast<uint16_t>(offset + 1))] =
	    static_cast<uint8_t>(value >> 8);
}

uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
	return static_cast<uint16_t>(memory[Linear(segment, offset)] |
	                             memory[Linear(segment, static_cast<uint16_t>(offset + 1))]
	                                 << 8);
}

FarPointer PeekFar(uint16_t segment, uint16_t offset)
{
	return FarPointer{PeekWord(segment, static_cast<uint16_t>(offset + 2)),
	                  PeekWord(segment, offset)};
}

void PokeFar(uint16_t segment, uint16_t offset, FarPointer value)
{
	PokeWord(segment, offset, value.offset);
	PokeWord(segment, static_cast<uint16_t>(offset + 2), value.segment);
}

VideoSettings &Video()
{
	return video;
}

bool ApplyVideoEnvironment()
{
	bool ok = true;
	bool mode_given = false;
	if (const char *mode = std::getenv("KORVEL_VIDEO_MODE"); mode != nullptr) {
		const std::string_view text(mode);
		unsigned value = 0;
		bool valid = !text.empty() && text.size() <= 3;
		for (char c : text) {
			if (c < '0' || c > '9') {
				valid = false;
				break;
			}
			value = value * 10 + static_cast<unsigned>(c - '0');
		}
		if (valid && value <= 255) {
			video.mode = static_cast<uint8_t>(value);
			mode_given = true;
		} else {
			ok = false;
		}
	}
	if (const char *name = std::getenv("KORVEL_VIDEO"); name != nullptr) {
		const std::string_view text(name);
		struct Entry {
			std::string_view name;
			Adapter adapter;
		};
		static constexpr std::array<Entry, 6> names = {{
		    {"mda", Adapter::Mda},
		    {"cga", Adapter::Cga},
		    {"ega-mono", Adapter::EgaMono},
		    {"ega-colour", Adapter::EgaColour},
		    {"mcga", Adapter::Mcga},
		    {"vga", Adapter::Vga},
		}};
		bool known = false;
		for (const Entry &e : names) {
			if (e.name == text) {
				video.adapter = e.adapter;
				known = true;
			}
		}
		if (!known) {
			ok = false;
		} else if (!mode_given) {
			// A monochrome card shows the monochrome text mode unless told otherwise.
			const bool mono =
			    video.adapter == Adapter::Mda || video.adapter == Adapter::EgaMono;
			video.mode = mono ? 7 : 3;
		}
	}
	return ok;
}

uint16_t ScreenSegment()
{
	return video.mode == 7 ? MonoVideoSegment : ColourVideoSegment;
}

void Int10(Regs &regs)
{
	const Adapter a = video.adapter;
	switch (regs.ah) {
	case 0x0F: // current video mode
		regs.al = video.mode;
		regs.ah = 80;
		regs.bh = 0;
		break;
	case 0x1C: // video state buffer size: a VGA service
		if (regs.al == 0x00 && a == Adapter::Vga) {
			regs.al = 0x1C;
			regs.bl = 0x0C; // 64-byte blocks needed for the full state
			regs.bh = 0;
		}
		break;
	case 0x12:
		if (regs.bl == 0x32) { // video addressing: MCGA and VGA
			if (a == Adapter::Mcga || a == Adapter::Vga) {
				regs.al = 0x12;
			}
		} else if (regs.bl == 0x10) { // EGA information
			if (a == Adapter::EgaMono) {
				AnswerEgaInformation(regs, true);
			} else if (a == Adapter::EgaColour || a == Adapter::Mcga ||
			           a == Adapter::Vga) {
				AnswerEgaInformation(regs, false);
			}
		}
		break;
	default:
		break;
	}
}

uint8_t InPort(uint16_t port)
{
	if (port != CgaStatusPort) {
		return 0xFF; // nothing answers there
	}
	++status_reads;
	const uint8_t status = status_phases[next_phase];
	next_phase = (next_phase + 1) % status_phases.size();
	read_since_store = true;
	last_read_in_retrace = (status & 0x01) != 0;
	return status;
}

uint32_t StatusReads()
{
	return status_reads;
}
uint32_t SnowyStores()
{
	return snowy_stores;
}

void ResetCounters()
{
	status_reads = 0;
	snowy_stores = 0;
	read_since_store = false;
	last_read_in_retrace = false;
}

} // namespace machine
