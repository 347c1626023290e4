#include "spawn/resident.h"

#include "platform/dos/dos.h"
#include "platform/dos/exec.h"
#include "platform/dos/memory.h"
#include "platform/rtl/rtl.h"
#include "spawn/swap_state.h"
#include "spawn/swap_stream.h"

#include <string>

namespace
{

constexpr uint16_t NotRedirected = 0xFFFF;

std::string PathAt(uint16_t psp, uint16_t offset)
{
	std::string path;
	for (uint16_t i = 0; i < 81; ++i) {
		const uint8_t c = machine::Peek(psp, static_cast<uint16_t>(offset + i));
		if (c == 0) {
			break;
		}
		path.push_back(static_cast<char>(c));
	}
	return path;
}

// Gives back every further block of the program, walking from FirstExtraBlock; the
// environment's segment word is cleared before its block goes.
void FreeFurtherBlocks(uint16_t psp, const SwapState &state)
{
	if (state.FirstExtraBlock == 0) {
		return;
	}
	for (dos::McbView block{state.FirstExtraBlock};;) {
		const dos::McbView next = block.Next();
		const bool last = IsLastBlock(block.segment);
		if (IsFurtherBlock(state, psp, block.segment)) {
			if (block.segment == state.EnvironmentBlock) {
				machine::PokeWord(psp, dos::psp::EnvironmentSegment, 0);
			}
			dos::FreeMemory(block.BlockSegment());
		}
		if (last) {
			return;
		}
		block = next;
	}
}

[[noreturn]] void EndProgram(uint16_t psp, int exit_code)
{
	dos::SetVector(0, machine::PeekFar(psp, resident::DivideVector));
	rtl::Terminate(exit_code);
}

} // namespace

void PutBackStandardHandles(uint16_t psp)
{
	for (uint16_t h = 0; h < 3; ++h) {
		const uint16_t dup =
		    machine::PeekWord(psp, static_cast<uint16_t>(resident::Duplicates + 2 * h));
		if (dup != NotRedirected) {
			dos::ForceDuplicateHandle(dup, h);
			dos::Close(dup);
		}
	}
}

void ResidentStub(uint16_t psp)
{
	const SwapState state = LoadSwapState(psp, resident::State);
	if (state.SwapMedium != MediumNone) {
		dos::ResizeMemory(psp, machine::PeekWord(psp, resident::OwnSize));
		FreeFurtherBlocks(psp, state);
	}

	const dos::Error exec = dos::Exec(PathAt(psp, resident::ProgramPath),
	                                  machine::FarPointer{psp, resident::ExecBlock});
	machine::PokeWord(psp, resident::ExecAnswer, dos::ToNumber(exec));
	machine::PokeWord(psp, resident::ExecFlags, exec == dos::Error::None ? 0 : 1);

	const machine::FarPointer table = machine::PeekFar(psp, dos::psp::HandleTablePointer);
	for (uint16_t i = 0; i < 6; ++i) {
		machine::Poke(
		    table.segment, static_cast<uint16_t>(table.offset + 5 + i),
		    machine::Peek(psp, static_cast<uint16_t>(resident::Entries5To10 + i)));
	}
	PutBackStandardHandles(psp);

	switch (state.SwapMedium) {
	case MediumNone:
		return;
	case MediumUnavailable:
		// Exec-and-exit: the program ends with the child's exit code, or with the DOS
		// error when the child could not be started.
		EndProgram(psp, exec == dos::Error::None ? dos::ChildStatus() & 0xFF
		                                         : static_cast<int>(dos::ToNumber(exec)));
	default:
		break;
	}
	const BlockRecord own = LoadBlockRecord(psp, resident::Record);
	if (!dos::ResizeMemory(psp, own.size_paras).ok()) {
		// Memory behind the block is taken, for example by a child that stayed resident.
		// The swap space goes back so that nothing of the run is left behind.
		ReleaseSwapSpace(state);
		EndProgram(psp, CannotSwapBackExitCode);
	}
	if (!SwapIn(psp)) {
		EndProgram(psp, CannotSwapBackExitCode);
	}
}
