// The layout of conventional memory as DOS 5 and later leave it when the program has
// started from a shell: vectors, the BIOS data area, the DOS kernel with its list of
// lists, DOS's own blocks (one holding the expanded-memory driver's header), the shell's
// block and environment, the program's environment block (its real environment and its
// path), the program's own block (prefix and image) and one free block up to A000h.
#include "platform/dos/internal.h"
#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "platform/machine/ems.h"
#include "platform/machine/settings.h"
#include "platform/machine/xms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace dos
{

using machine::FarPointer;
using machine::Poke;
using machine::PokeFar;
using machine::PokeWord;

namespace
{

bool laid_out = false;
Layout layout{};
// The program's image (its filler bytes and the start-up vectors' earlier values kept in
// its data) is written only when something reads the program's own memory: a child run
// swaps it, a plain run never looks at it.
bool image_pending = false;
uint32_t image_bytes = 0;
std::array<FarPointer, StartupVectors.size()> earlier_vectors{};

// Segments of the fixed part, below the program's blocks.
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t FirstMcbSegment = 0x01C0; // DOS's system data (device drivers, buffers)
constexpr uint16_t SystemDataParas = 0x0200;
constexpr uint16_t EmsDriverSegment = 0x0200; // a device driver inside DOS's data
constexpr uint16_t SystemCodeParas = 0x0040;
constexpr uint16_t ShellParas = 0x00B0;
constexpr uint16_t ShellEnvironmentParas = 0x0010;
constexpr FarPointer BiosIret{0xF000, 0xFF53};
constexpr uint16_t DosKernelSegment = 0x0116;
// Paragraphs from the program's prefix to the data that keeps the start-up vectors.
constexpr uint16_t SavedVectorsParas = 0x0090;

void WriteBytes(uint16_t segment, uint16_t offset, std::string_view bytes)
{
	for (std::size_t i = 0; i < bytes.size(); ++i) {
		Poke(segment, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(bytes[i]));
	}
}

void WriteMcb(uint16_t segment, uint8_t type, uint16_t owner, uint16_t size_paras,
              std::string_view name)
{
	const McbView m{segment};
	m.SetType(type);
	m.SetOwner(owner);
	m.SetSizeParas(size_paras);
	m.SetName(name);
}

// A prefix as exec writes it: INT 20h, the top of its memory, the parent, the five
// standard handles, the environment and the command tail.
void WritePrefix(uint16_t prefix, uint16_t top, uint16_t parent, uint16_t environment,
                 std::string_view tail)
{
	PokeWord(prefix, psp::Int20, 0x20CD);
	PokeWord(prefix, psp::TopOfMemory, top);
	PokeWord(prefix, psp::ParentPrefix, parent);
	for (uint16_t h = 0; h < psp::OwnTableEntries; ++h) {
		Poke(prefix, static_cast<uint16_t>(psp::HandleTable + h),
		     h < 5 ? static_cast<uint8_t>(h) : psp::FreeHandle);
	}
	PokeWord(prefix, psp::EnvironmentSegment, environment);
	PokeWord(prefix, psp::HandleCount, psp::OwnTableEntries);
	PokeFar(prefix, psp::HandleTablePointer, FarPointer{prefix, psp::HandleTable});
	const std::size_t n = std::min<std::size_t>(tail.size(), 126);
	Poke(prefix, psp::CommandTail, static_cast<uint8_t>(n));
	WriteBytes(prefix, psp::CommandTail + 1, tail.substr(0, n));
	Poke(prefix, static_cast<uint16_t>(psp::CommandTail + 1 + n), '\r');
}

// Code and data of the program's image: bytes that no two places share by chance, so
// that a block put back at a wrong place or in a wrong order shows.
void FillImage(uint16_t from_segment, uint32_t bytes)
{
	uint64_t state = 0x4B4F5256; // any seed; eight bytes a step (splitmix64)
	uint8_t *const start = machine::Memory() + machine::Linear(from_segment, 0);
	for (uint32_t i = 0; i < bytes; i += 8) {
		state += 0x9E3779B97F4A7C15u;
		uint64_t z = state;
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
		z ^= z >> 31;
		std::memcpy(start + i, &z, std::min<uint32_t>(8, bytes - i));
	}
}

// The image's bytes, then the start-up vectors' earlier values in its data.
void WriteImage()
{
	const auto prefix = static_cast<uint16_t>(layout.program_mcb + 1);
	FillImage(static_cast<uint16_t>(prefix + psp::Length / 16), image_bytes);
	const auto saved = static_cast<uint16_t>(prefix + SavedVectorsParas);
	for (std::size_t i = 0; i < earlier_vectors.size(); ++i) {
		PokeFar(saved, static_cast<uint16_t>(i * 4), earlier_vectors[i]);
	}
}

} // namespace

Layout LayOutMemory(ImageFill fill)
{
	// Memory never laid out is still the zeros it started as: clearing it would only
	// touch 640 KiB of pages for nothing.
	if (laid_out) {
		std::memset(machine::Memory(), 0, machine::Linear(TopOfConventionalMemory, 0));
	}
	laid_out = true;
	image_pending = false;
	ems::Reset();
	xms::Reset();
	layout = Layout{};

	// Every vector points at the BIOS's bare IRET until something takes it over.
	for (unsigned n = 0; n < 256; ++n) {
		SetVector(static_cast<uint8_t>(n), BiosIret);
	}
	PokeWord(BiosDataSegment, 0x13, 640); // conventional memory in KB

	// The list of lists, with the first memory control block in the word before it.
	PokeWord(DosKernelSegment, internal::ListOfListsOffset - 2, FirstMcbSegment);
	layout.first_mcb = FirstMcbSegment;
	WriteMcb(FirstMcbSegment, mcb::Middle, mcb::DosOwner, SystemDataParas, "SD");
	// The expanded-memory driver's device header: link, attributes, name at 0Ah.
	layout.ems_driver_segment = EmsDriverSegment;
	PokeFar(EmsDriverSegment, 0, FarPointer{0xFFFF, 0xFFFF});
	PokeWord(EmsDriverSegment, 4, 0xC000);
	if (machine::Settings().ems.present) {
		WriteBytes(EmsDriverSegment, ems::DeviceNameOffset, ems::DeviceName);
		SetVector(0x67, FarPointer{EmsDriverSegment, 0x0040});
	}
	const auto system_code = static_cast<uint16_t>(FirstMcbSegment + SystemDataParas + 1);
	WriteMcb(system_code, mcb::Middle, mcb::DosOwner, SystemCodeParas, "SC");

	// The shell that started the program, with its environment behind it.
	const auto shell_mcb = static_cast<uint16_t>(system_code + SystemCodeParas + 1);
	const auto shell_prefix = static_cast<uint16_t>(shell_mcb + 1);
	const auto shell_env_mcb = static_cast<uint16_t>(shell_mcb + ShellParas + 1);
	layout.shell_prefix = shell_prefix;
	WriteMcb(shell_mcb, mcb::Middle, shell_prefix, ShellParas, "COMMAND");
	WritePrefix(shell_prefix, TopOfConventionalMemory, shell_prefix,
	            static_cast<uint16_t>(shell_env_mcb + 1), "");
	WriteMcb(shell_env_mcb, mcb::Middle, shell_prefix, ShellEnvironmentParas, "");
	WriteBytes(static_cast<uint16_t>(shell_env_mcb + 1), 0,
	           std::string_view("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0\0", 36));

	// The program's environment block and its own block.
	const std::string program_path =
	    platform::ProgramPath().empty() ? "C:\\KORVEL.EXE" : platform::ProgramPath();
	const std::string env = internal::EnvironmentImage(platform::Environment(), program_path);
	const auto env_paras = static_cast<uint16_t>((env.size() + 15) / 16);
	const auto env_mcb = static_cast<uint16_t>(shell_env_mcb + ShellEnvironmentParas + 1);
	const auto program_mcb = static_cast<uint16_t>(env_mcb + env_paras + 1);
	const auto prefix = static_cast<uint16_t>(program_mcb + 1);
	// The image leaves at least a small free block behind it.
	const auto room = static_cast<uint16_t>(TopOfConventionalMemory - prefix - 0x0100);
	const uint16_t image_paras = std::clamp<uint16_t>(machine::Settings().dos.image_size_paras,
	                                                  ResidentAreaParas + 0x0100, room);
	layout.environment_mcb = env_mcb;
	layout.program_mcb = program_mcb;
	WriteMcb(env_mcb, mcb::Middle, prefix, env_paras, "");
	WriteBytes(static_cast<uint16_t>(env_mcb + 1), 0, env);
	WriteMcb(program_mcb, mcb::Middle, prefix, image_paras, "KORVEL");
	image_bytes = (image_paras - psp::Length / 16) * 16u;
	WritePrefix(prefix, static_cast<uint16_t>(prefix + image_paras), shell_prefix,
	            static_cast<uint16_t>(env_mcb + 1), platform::CommandTail());

	const auto free_mcb = static_cast<uint16_t>(prefix + image_paras);
	layout.free_mcb = free_mcb;
	WriteMcb(free_mcb, mcb::Last, mcb::FreeOwner,
	         static_cast<uint16_t>(TopOfConventionalMemory - free_mcb - 1), "");

	SetVector(0x21, FarPointer{DosKernelSegment, 0x40A0});
	SetVector(0x23, FarPointer{shell_prefix, 0x0180});
	SetVector(0x24, FarPointer{shell_prefix, 0x0190});
	// The program has taken over its start-up vectors; their earlier values are kept in
	// its data for the exchange.
	const auto code = static_cast<uint16_t>(prefix + psp::Length / 16);
	for (std::size_t i = 0; i < StartupVectors.size(); ++i) {
		earlier_vectors[i] = GetVector(StartupVectors[i]);
		SetVector(StartupVectors[i],
		          FarPointer{code, static_cast<uint16_t>(0x0100 + i * 16)});
	}

	SetCurrentProcess(prefix);
	internal::ResetHandles(); // the handle table only: the prefix, not the image
	if (fill == ImageFill::Now) {
		WriteImage();
	} else {
		image_pending = true;
	}
	return layout;
}

const Layout &CurrentLayout()
{
	internal::EnsureMemory();
	if (image_pending) {
		image_pending = false;
		WriteImage();
	}
	return layout;
}

namespace internal
{

std::string EnvironmentImage(const std::vector<std::string> &strings, std::string_view program_path)
{
	std::string image;
	const std::size_t tail = 1 + 2 + program_path.size() + 1;
	for (const std::string &entry : strings) {
		if (image.size() + entry.size() + 1 + tail > MaxEnvironmentBytes) {
			continue;
		}
		image += entry;
		image += '\0';
	}
	image += '\0';
	image += '\x01';
	image += '\0';
	image += program_path;
	image += '\0';
	return image;
}

void EnsureMemory()
{
	if (!laid_out) {
		LayOutMemory(ImageFill::WhenRead);
	}
}

uint16_t SavedVectorsSegment()
{
	return static_cast<uint16_t>(ProgramPrefix() + SavedVectorsParas);
}

} // namespace internal
} // namespace dos
