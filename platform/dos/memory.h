// Conventional memory of the emulated machine as DOS lays it out, and the DOS services
// over it: the interrupt vector table with the start-up vectors the program took over,
// the list of lists with the first memory control block, DOS's own blocks, a parent
// shell's block, the program's environment block (its real environment in DOS form and
// its path), the program's own block (prefix and image) and free memory up to A000h.
// Memory services 48h, 49h and 4Ah walk and change the memory-control-block chain as DOS
// does; 52h answers the list of lists; 30h the DOS version.
#pragma once

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

#include <array>
#include <cstdint>
#include <string>

namespace dos
{

using machine::FarPointer;

constexpr uint16_t TopOfConventionalMemory = 0xA000; // segment behind the last block
constexpr uint16_t ResidentAreaParas = 88;           // kept by the program during a child run

// ---- Memory control blocks ----

// A memory control block, the paragraph in front of every block, at these offsets:
namespace mcb
{
constexpr uint16_t Type = 0;      // 1 byte: 'M' another block follows, 'Z' the last
constexpr uint16_t Owner = 1;     // 16 bits: prefix segment of the owner, 0 free
constexpr uint16_t SizeParas = 3; // 16 bits: size of the block behind it, in paragraphs
constexpr uint16_t Name = 8;      // 8 bytes: program name (DOS 4 and later), NUL-padded
constexpr uint8_t Middle = 'M';
constexpr uint8_t Last = 'Z';
constexpr uint16_t FreeOwner = 0x0000;
constexpr uint16_t DosOwner = 0x0008; // DOS's own blocks
} // namespace mcb

// A view of the control block at a segment of the emulated memory.
struct McbView {
	uint16_t segment = 0;

	uint8_t Type() const;
	void SetType(uint8_t type) const;
	uint16_t Owner() const;
	void SetOwner(uint16_t owner) const;
	uint16_t SizeParas() const;
	void SetSizeParas(uint16_t size_paras) const;
	std::string Name() const; // up to the first NUL
	void SetName(std::string_view name) const;
	bool IsValid() const { return Type() == mcb::Middle || Type() == mcb::Last; }
	bool IsFree() const { return Owner() == mcb::FreeOwner; }
	uint16_t BlockSegment() const { return static_cast<uint16_t>(segment + 1); }
	// The control block behind this block: segment + size + 1.
	McbView Next() const;
};

// ---- The program segment prefix ----

namespace psp
{
constexpr uint16_t Int20 = 0x00;              // CD 20
constexpr uint16_t TopOfMemory = 0x02;        // 16 bits: segment behind the block
constexpr uint16_t ParentPrefix = 0x16;       // 16 bits
constexpr uint16_t HandleTable = 0x18;        // 20 bytes: FFh free, else an open-file entry
constexpr uint16_t EnvironmentSegment = 0x2C; // 16 bits, 0 for none
constexpr uint16_t HandleCount = 0x32;        // 16 bits
constexpr uint16_t HandleTablePointer = 0x34; // far pointer to the table in use
constexpr uint16_t Fcb1 = 0x5C;               // 16 bytes
constexpr uint16_t Fcb2 = 0x6C;               // 16 bytes
constexpr uint16_t CommandTail = 0x80;        // length byte, characters, CR
constexpr uint16_t Length = 0x100;
constexpr uint8_t FreeHandle = 0xFF;
constexpr uint16_t OwnTableEntries = 20;
} // namespace psp

// The running program's prefix segment (function 62h while no child runs).
uint16_t ProgramPrefix();
// The current process (function 51h/62h): the program, or a child while one runs.
uint16_t CurrentProcess();
// Function 50h: sets the current process; new blocks belong to it.
void SetCurrentProcess(uint16_t prefix_segment);
// The segment at which the code that is copied into the resident area begins (a setting
// of the image: machine::Settings().dos.resident_code_paras from the prefix).
uint16_t ResidentCodeSegment();

// ---- Memory services ----

// Function 48h: allocates size_paras paragraphs for the current process, first fit, after
// joining neighbouring free blocks. On failure (error 8, or 7 for a broken chain)
// largest_paras is the largest free block; asking for FFFFh always fails that way.
struct Allocation {
	Error error = Error::None;
	uint16_t segment = 0;       // the block (its control block is the paragraph before)
	uint16_t largest_paras = 0; // on failure
	bool ok() const { return error == Error::None; }
};
Allocation AllocateMemory(uint16_t size_paras);
// Function 49h: frees the block at segment (control block at segment - 1). Error 9 when
// no control block is there. The block is marked free; joining happens at the next
// allocation or resize, as in DOS.
Error FreeMemory(uint16_t segment);
// Function 4Ah: resizes the block at segment, joining free blocks behind it first.
// Shrinking splits off a free block. Growing beyond the free memory behind it fails with
// error 8 and largest_paras the largest size it can have; as DOS 2.1 to 6 do, the block is
// then made that large.
struct Resize {
	Error error = Error::None;
	uint16_t largest_paras = 0; // on failure
	bool ok() const { return error == Error::None; }
};
Resize ResizeMemory(uint16_t segment, uint16_t size_paras);

// Function 52h: the address of the list of lists; the word just before it holds the
// segment of the first memory control block.
FarPointer ListOfLists();
// The first memory control block, as the word before the list of lists gives it.
McbView FirstMcb();

// Function 30h.
struct Version {
	uint8_t major = 0;
	uint8_t minor = 0;
};
Version GetVersion();

// ---- The interrupt vector table ----

// Function 35h and 25h (also plain memory at 0000:4n).
FarPointer GetVector(uint8_t number);
void SetVector(uint8_t number, FarPointer handler);
// The 19 vectors the program took over at start-up.
constexpr std::array<uint8_t, 19> StartupVectors = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34,
                                                    0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B,
                                                    0x3C, 0x3D, 0x3E, 0x3F, 0x75};
// Swaps the 19 start-up vectors with the values saved in the program's data: the first
// exchange gives them back the values they had before the program started, a second takes
// them over again.
void ExchangeStartupVectors();

// ---- The layout ----

// Where the layout put things, for tests.
struct Layout {
	uint16_t first_mcb = 0;          // DOS's first block
	uint16_t shell_prefix = 0;       // the parent shell's prefix
	uint16_t environment_mcb = 0;    // the program's environment block's control block
	uint16_t program_mcb = 0;        // the program's own block's control block
	uint16_t free_mcb = 0;           // the free block up to the top of memory
	uint16_t ems_driver_segment = 0; // the segment vector 67h points into
};

// When the program's image (its code and data, the bulk of the memory a layout touches) is
// written: at once, or when CurrentLayout() is first asked, which every look at the
// program's own block does (ProgramPrefix(), a child run); a run without children never
// touches it.
enum class ImageFill : uint8_t { Now, WhenRead };

// Lays out conventional memory afresh from the settings, the program's environment and
// path (platform::Environment(), platform::ProgramPath()), and resets the handle table
// (every handle but the standard five closed). Done by platform::ResetForTests() and tests;
// in a program the first memory or handle service does it, with the image when read.
Layout LayOutMemory(ImageFill fill = ImageFill::Now);
const Layout &CurrentLayout();

} // namespace dos
