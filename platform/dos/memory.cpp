// DOS memory services over the memory-control-block chain of the emulated machine:
// allocate (48h, first fit), free (49h), resize (4Ah), the list of lists (52h), the
// version (30h), the current process (50h, 51h, 62h) and the interrupt vector table.
#include "platform/dos/memory.h"

#include "platform/dos/internal.h"
#include "platform/machine/internal.h"

namespace dos
{

using machine::Call;
using machine::PeekWord;
using machine::PokeWord;

namespace
{

uint16_t current_process = 0;

// True when the block is in the chain's range and has a valid type; a chain that leaves
// conventional memory or wraps around is broken.
bool Usable(McbView m)
{
	return m.segment != 0 && m.segment < TopOfConventionalMemory && m.IsValid();
}

// Joins the free blocks behind a free block into it.
Error JoinFreeBehind(McbView m)
{
	while (m.Type() == mcb::Middle) {
		const McbView next = m.Next();
		if (!Usable(next)) {
			return Error::MemoryControlBlocksDestroyed;
		}
		if (!next.IsFree()) {
			break;
		}
		m.SetSizeParas(static_cast<uint16_t>(m.SizeParas() + next.SizeParas() + 1));
		m.SetType(next.Type());
	}
	return Error::None;
}

// Cuts a block to size_paras; what is left behind it, control paragraph included,
// becomes a free block that takes the old type.
void Split(McbView m, uint16_t size_paras)
{
	const uint16_t old_size = m.SizeParas();
	if (old_size <= size_paras) {
		return;
	}
	const McbView rest{static_cast<uint16_t>(m.segment + 1 + size_paras)};
	rest.SetType(m.Type());
	rest.SetOwner(mcb::FreeOwner);
	rest.SetSizeParas(static_cast<uint16_t>(old_size - size_paras - 1));
	m.SetType(mcb::Middle);
	m.SetSizeParas(size_paras);
}

} // namespace

// ---- McbView ----

uint8_t McbView::Type() const
{
	return machine::Peek(segment, mcb::Type);
}
void McbView::SetType(uint8_t type) const
{
	machine::Poke(segment, mcb::Type, type);
}
uint16_t McbView::Owner() const
{
	return PeekWord(segment, mcb::Owner);
}
void McbView::SetOwner(uint16_t owner) const
{
	PokeWord(segment, mcb::Owner, owner);
}
uint16_t McbView::SizeParas() const
{
	return PeekWord(segment, mcb::SizeParas);
}
void McbView::SetSizeParas(uint16_t size_paras) const
{
	PokeWord(segment, mcb::SizeParas, size_paras);
}
std::string McbView::Name() const
{
	std::string name;
	for (uint16_t i = 0; i < 8; ++i) {
		const uint8_t c = machine::Peek(segment, static_cast<uint16_t>(mcb::Name + i));
		if (c == 0) {
			break;
		}
		name += static_cast<char>(c);
	}
	return name;
}
void McbView::SetName(std::string_view name) const
{
	for (uint16_t i = 0; i < 8; ++i) {
		const uint8_t c = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
		machine::Poke(segment, static_cast<uint16_t>(mcb::Name + i), c);
	}
}
McbView McbView::Next() const
{
	return McbView{static_cast<uint16_t>(segment + SizeParas() + 1)};
}

// ---- Processes ----

uint16_t ProgramPrefix()
{
	internal::EnsureMemory();
	return static_cast<uint16_t>(CurrentLayout().program_mcb + 1);
}

uint16_t CurrentProcess()
{
	internal::EnsureMemory();
	return current_process;
}

void SetCurrentProcess(uint16_t prefix_segment)
{
	internal::EnsureMemory();
	current_process = prefix_segment;
}

uint16_t ResidentCodeSegment()
{
	return static_cast<uint16_t>(ProgramPrefix() + machine::Settings().dos.resident_code_paras);
}

// ---- Memory services ----

Allocation AllocateMemory(uint16_t size_paras)
{
	internal::EnsureMemory();
	Allocation a;
	if (internal::ArmedFailure(Call::Allocate, a.error)) {
		return a;
	}
	return internal::AllocateBlock(size_paras, current_process);
}

Error FreeMemory(uint16_t segment)
{
	internal::EnsureMemory();
	Error error = Error::None;
	if (internal::ArmedFailure(Call::Free, error)) {
		return error;
	}
	const McbView m{static_cast<uint16_t>(segment - 1)};
	if (!Usable(m)) {
		return Error::InvalidMemoryBlock;
	}
	m.SetOwner(mcb::FreeOwner);
	return Error::None;
}

Resize ResizeMemory(uint16_t segment, uint16_t size_paras)
{
	internal::EnsureMemory();
	Resize r;
	if (internal::ArmedFailure(Call::Resize, r.error)) {
		return r;
	}
	const McbView m{static_cast<uint16_t>(segment - 1)};
	if (!Usable(m)) {
		r.error = Error::InvalidMemoryBlock;
		return r;
	}
	// The free blocks behind it count towards the size it can have.
	while (m.Type() == mcb::Middle) {
		const McbView next = m.Next();
		if (!Usable(next)) {
			r.error = Error::MemoryControlBlocksDestroyed;
			return r;
		}
		if (!next.IsFree()) {
			break;
		}
		m.SetSizeParas(static_cast<uint16_t>(m.SizeParas() + next.SizeParas() + 1));
		m.SetType(next.Type());
	}
	if (m.SizeParas() < size_paras) {
		// DOS leaves the block as large as it could be made.
		r.error = Error::InsufficientMemory;
		r.largest_paras = m.SizeParas();
		return r;
	}
	Split(m, size_paras);
	return r;
}

FarPointer ListOfLists()
{
	internal::EnsureMemory();
	return FarPointer{internal::ListOfListsSegment, internal::ListOfListsOffset};
}

McbView FirstMcb()
{
	const FarPointer lol = ListOfLists();
	return McbView{PeekWord(lol.segment, static_cast<uint16_t>(lol.offset - 2))};
}

Version GetVersion()
{
	const machine::DosSettings &d = machine::Settings().dos;
	return Version{d.major, d.minor};
}

namespace internal
{

bool ArmedFailure(Call call, Error &error)
{
	uint16_t code = 0;
	if (!machine::internal::TakeFailure(call, code)) {
		return false;
	}
	error = static_cast<Error>(code);
	return true;
}

Allocation AllocateBlock(uint16_t size_paras, uint16_t owner)
{
	Allocation a;
	McbView m = FirstMcb();
	while (true) {
		if (!Usable(m)) {
			a.error = Error::MemoryControlBlocksDestroyed;
			return a;
		}
		if (m.IsFree()) {
			if (const Error e = JoinFreeBehind(m); e != Error::None) {
				a.error = e;
				return a;
			}
			if (m.SizeParas() >= size_paras) {
				Split(m, size_paras);
				m.SetOwner(owner);
				a.segment = m.BlockSegment();
				return a;
			}
			if (m.SizeParas() > a.largest_paras) {
				a.largest_paras = m.SizeParas();
			}
		}
		if (m.Type() == mcb::Last) {
			break;
		}
		m = m.Next();
	}
	a.error = Error::InsufficientMemory;
	return a;
}

void CutBlock(McbView m, uint16_t size_paras)
{
	Split(m, size_paras);
}

void JoinFreeBlocks()
{
	for (McbView m = FirstMcb(); Usable(m);) {
		if (m.IsFree() && JoinFreeBehind(m) != Error::None) {
			return;
		}
		if (m.Type() == mcb::Last) {
			return;
		}
		m = m.Next();
	}
}

} // namespace internal

// ---- Vectors ----

FarPointer GetVector(uint8_t number)
{
	return machine::PeekFar(0, static_cast<uint16_t>(number * 4));
}

void SetVector(uint8_t number, FarPointer handler)
{
	machine::PokeFar(0, static_cast<uint16_t>(number * 4), handler);
}

void ExchangeStartupVectors()
{
	const uint16_t saved = internal::SavedVectorsSegment();
	for (std::size_t i = 0; i < StartupVectors.size(); ++i) {
		const auto offset = static_cast<uint16_t>(i * 4);
		const FarPointer in_table = GetVector(StartupVectors[i]);
		SetVector(StartupVectors[i], machine::PeekFar(saved, offset));
		machine::PokeFar(saved, offset, in_table);
	}
}

} // namespace dos
