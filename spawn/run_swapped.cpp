/*
 * Runs a child program in one of three ways: with the program left in memory (NoSwapping), swapped
 * out to EMS, XMS or a file (positive mode), or as the program's last act (negative mode).
 * RunSwapped saves the prefix, prepares the swap state, fills the ResidentArea, redirects the
 * standard handles and calls ResidentStub, which reads its data from that area alone. Afterwards
 * the changes are undone in reverse dependency: whatever is kept in the ResidentArea must be read
 * before RestorePrefix overwrites it. PrefixSaveArea is a single shared buffer, so runs cannot be
 * nested.
 */
#include "spawn/run_swapped.h"

#include "platform/dos/exec.h"
#include "platform/dos/memory.h"
#include "platform/machine/ems.h"
#include "platform/rtl/rtl.h"
#include "spawn/resident.h"
#include "spawn/swap_state.h"
#include "spawn/swap_stream.h"

#include <array>
#include <string>

namespace
{

// Marks a duplicate slot as unused; PutBackStandardHandles skips slots holding this value, so both
// definitions must agree.
constexpr uint16_t NotRedirected = 0xFFFF;
constexpr uint16_t MaxPathChars = 81; // the program path field holds 82 bytes with its NUL

// ResidentArea from offset 5Ch, taken before anything there changes and put back after.
std::array<uint8_t, resident::End - resident::SaveFrom> PrefixSaveArea;

void CopyFromMemory(uint8_t *to, uint16_t segment, uint16_t offset, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i) {
		to[i] = machine::Peek(segment, static_cast<uint16_t>(offset + i));
	}
}

void CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t *from, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i) {
		machine::Poke(segment, static_cast<uint16_t>(offset + i), from[i]);
	}
}

// Copies upwards byte by byte, so a destination that begins inside the source range would read
// bytes already overwritten. Offsets wrap within their segment.
void MoveInMemory(uint16_t to_segment, uint16_t to_offset, uint16_t from_segment,
                  uint16_t from_offset, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i) {
		machine::Poke(to_segment, static_cast<uint16_t>(to_offset + i),
		              machine::Peek(from_segment, static_cast<uint16_t>(from_offset + i)));
	}
}

void SavePrefix(uint16_t psp)
{
	CopyFromMemory(PrefixSaveArea.data(), psp, resident::SaveFrom, PrefixSaveArea.size());
}

void RestorePrefix(uint16_t psp)
{
	CopyToMemory(psp, resident::SaveFrom, PrefixSaveArea.data(), PrefixSaveArea.size());
}

// The minor number counts in hundredths: 3.30 fails the test, 3.33 passes, and 4.0 passes by its
// major number alone.
bool DosAtLeast333()
{
	const dos::Version v = dos::GetVersion();
	return v.major > 3 || (v.major == 3 && v.minor >= 33);
}

// The handle table, its count and its address into the ResidentArea, and the count set to
// 20. With DOS 3.33 and later a table moved out of the prefix is brought back into it,
// entries 0 to 4 with it.
void SaveHandleTable(uint16_t psp, bool dos333)
{
	const machine::FarPointer table = machine::PeekFar(psp, dos::psp::HandleTablePointer);
	MoveInMemory(psp, resident::SavedTable, table.segment, table.offset, 20);
	machine::PokeWord(psp, resident::SavedCount, machine::PeekWord(psp, dos::psp::HandleCount));
	machine::PokeFar(psp, resident::SavedAddress, table);
	machine::PokeWord(psp, dos::psp::HandleCount, 20);
	const machine::FarPointer own{psp, dos::psp::HandleTable};
	if (dos333 && !(table == own)) {
		MoveInMemory(psp, dos::psp::HandleTable, table.segment, table.offset, 5);
		machine::PokeFar(psp, dos::psp::HandleTablePointer, own);
	}
	// Read again because the pointer may just have been moved. Entries 5 to 19 are only marked
	// free, not closed: the files stay open in DOS, and RestoreHandleTable makes them reachable
	// again by writing the saved entries back.
	const machine::FarPointer in_use = machine::PeekFar(psp, dos::psp::HandleTablePointer);
	for (uint16_t i = 5; i < 20; ++i) {
		machine::Poke(in_use.segment, static_cast<uint16_t>(in_use.offset + i),
		              dos::psp::FreeHandle);
	}
}

// Takes the table's address, contents and count from the ResidentArea, so it must run before
// RestorePrefix. The prefix fields it writes lie below offset 5Ch, where RestorePrefix does not
// reach.
void RestoreHandleTable(uint16_t psp)
{
	const machine::FarPointer table = machine::PeekFar(psp, resident::SavedAddress);
	MoveInMemory(table.segment, table.offset, psp, resident::SavedTable, 20);
	machine::PokeWord(psp, dos::psp::HandleCount, machine::PeekWord(psp, resident::SavedCount));
	machine::PokeFar(psp, dos::psp::HandleTablePointer, table);
}

// The EXEC parameter block, the child's command tail and file control blocks, the program
// path, all in the ResidentArea.
void FillExecData(uint16_t psp, const String255 &program, const String255 &params,
                  uint16_t env_segment)
{
	const uint16_t b = resident::ExecBlock;
	// A segment of 0 makes DOS give the child a copy of the program's own environment.
	machine::PokeWord(psp, static_cast<uint16_t>(b + dos::exec_block::EnvironmentSegment),
	                  env_segment);
	machine::PokeFar(psp, static_cast<uint16_t>(b + dos::exec_block::CommandTail),
	                 {psp, resident::CommandTail});
	machine::PokeFar(psp, static_cast<uint16_t>(b + dos::exec_block::Fcb1),
	                 {psp, resident::Fcb1});
	machine::PokeFar(psp, static_cast<uint16_t>(b + dos::exec_block::Fcb2),
	                 {psp, resident::Fcb2});
	machine::Poke(psp, resident::OwnTail, 0);
	machine::Poke(psp, static_cast<uint16_t>(resident::OwnTail + 1), '\r');

	// The length byte leaves out the closing carriage return: "/C DIR" is stored as 6, the six
	// characters, then the return at CommandTail + 7.
	machine::Poke(psp, resident::CommandTail, static_cast<uint8_t>(params.size()));
	CopyToMemory(psp, static_cast<uint16_t>(resident::CommandTail + 1),
	             params.bytes().data() + 1, params.size());
	machine::Poke(psp, static_cast<uint16_t>(resident::CommandTail + 1 + params.size()), '\r');

	for (uint16_t i = 0; i < 32; ++i) {
		machine::Poke(psp, static_cast<uint16_t>(resident::Fcb1 + i), 0);
	}
	// Parsing reads the tail just written, so the tail and its carriage return must be in place
	// first. The second name is parsed from where the first one ended.
	const dos::ParsedName first = dos::ParseFileName(
	    {psp, static_cast<uint16_t>(resident::CommandTail + 1)}, {psp, resident::Fcb1}, 1);
	dos::ParseFileName(first.next, {psp, resident::Fcb2}, 1);

	CopyToMemory(psp, resident::ProgramPath, program.bytes().data() + 1, program.size());
	machine::Poke(psp, static_cast<uint16_t>(resident::ProgramPath + program.size()), 0);
}

// The code copied into the ResidentArea: ResidentStub and the medium's swap-in routine.
void CopyResidentCode(uint16_t psp, uint8_t medium)
{
	const uint16_t code = dos::ResidentCodeSegment();
	MoveInMemory(psp, resident::Stub, code, 0, resident::StubBytes);
	// The code segment holds the stub followed by swap-in routines of equal size. EMS, for
	// instance, is routine 1 and starts at StubBytes + SwapInBytes; runs without a swap medium get
	// routine 0.
	const uint16_t routine = medium == MediumEms    ? 1
	                         : medium == MediumXms  ? 2
	                         : medium == MediumFile ? 3
	                                                : 0;
	MoveInMemory(psp, resident::SwapIn, code,
	             static_cast<uint16_t>(resident::StubBytes + routine * resident::SwapInBytes),
	             resident::SwapInBytes);
}

// Undoes the run's changes to the handles and the prefix after a failed redirection.
int16_t RedirectionFailed(uint16_t psp, int16_t mode, dos::Error error)
{
	// The order matters: the duplicates are valid only in the table in use during the run, and
	// both the slots and the saved table are lost once the prefix is restored. The program's
	// memory has not been given back yet, so the swap space can be dropped without reading it.
	PutBackStandardHandles(psp);
	RestoreHandleTable(psp);
	RestorePrefix(psp);
	if (mode > 0) {
		ReleaseSwapSpace(SwapInfo);
	}
	return static_cast<int16_t>(RedirectionFailedBase + dos::ToNumber(error));
}

} // namespace

// Points standard handle h at the named file and leaves a duplicate of the old handle in slot. On
// any error slot stays NotRedirected and the handles opened here are closed, so the caller only
// has to undo the streams done before. A null or empty name succeeds without doing anything.
dos::Error ApplyRedirection(RedirectionName name, uint16_t h, uint16_t &slot)
{
	slot = NotRedirected;
	if (name == nullptr || name[0] == 0) {
		return dos::Error::None;
	}
	std::string file(reinterpret_cast<const char *>(name + 1), name[0]);
	dos::Result<uint16_t> opened;
	if (h == 0) {
		opened = dos::Open(file, dos::open_mode::Read);
	} else if (file[0] == '>') {
		file.erase(0, 1);
		// Appending needs an existing file opened and positioned at its end; when the open fails,
		// the file is created instead.
		opened = dos::Open(file, dos::open_mode::ReadWrite);
		if (opened.ok()) {
			const dos::Result<uint32_t> end =
			    dos::Seek(opened.value, 0, dos::SeekFrom::End);
			if (!end.ok()) {
				dos::Close(opened.value);
				return end.error;
			}
		} else {
			opened = dos::Create(file, 0);
		}
	} else {
		opened = dos::Create(file, 0);
	}
	if (!opened.ok()) {
		return opened.error;
	}
	// The duplicate must be taken before h is replaced, as it is then the only way back to the
	// original file.
	const dos::Result<uint16_t> dup = dos::DuplicateHandle(h);
	if (!dup.ok()) {
		dos::Close(opened.value);
		return dup.error;
	}
	const dos::Error forced = dos::ForceDuplicateHandle(opened.value, h);
	if (forced != dos::Error::None) {
		dos::Close(dup.value);
		dos::Close(opened.value);
		return forced;
	}
	// Handle h now refers to the file by itself, so the first handle is no longer needed and its
	// table entry is free for the next stream.
	dos::Close(opened.value);
	slot = dup.value;
	return dos::Error::None;
}

int16_t RunSwapped(int16_t mode, const String255 &program, const String255 &params,
                   uint16_t env_length, const uint8_t *env_block, RedirectionName stdin_name,
                   RedirectionName stdout_name, RedirectionName stderr_name)
{
	const uint16_t psp = dos::ProgramPrefix();
	const bool dos333 = DosAtLeast333();
	// The ResidentArea is about to be overwritten, so the code copied into it must lie entirely
	// above it.
	if (dos::ResidentCodeSegment() <= psp + ResidentParas) {
		return LayoutError;
	}
	if (mode > 0 && SwapInfo.SwapMedium != MediumEms && SwapInfo.SwapMedium != MediumXms &&
	    SwapInfo.SwapMedium != MediumFile) {
		return NoSwapMedium;
	}
	if (program.size() > MaxPathChars) {
		if (mode > 0) {
			ReleaseSwapSpace(SwapInfo);
		}
		return static_cast<int16_t>(ExecFailedBase +
		                            dos::ToNumber(dos::Error::PathNotFound));
	}
	SavePrefix(psp);

	uint16_t env_paras = 0;
	uint16_t mode0_env_segment = 0;
	if (env_length > 0) {
		// Rounds bytes up to words, then words up to paragraphs: 100 bytes give 50 words, (50 + 7)
		// / 8 = 7 paragraphs, or 112 bytes.
		env_paras = static_cast<uint16_t>((((env_length + 1) / 2) + 7) / 8);
		if (mode == NoSwapping) {
			// Without memory given back the new environment needs a block of its own.
			const dos::Allocation block = dos::AllocateMemory(env_paras);
			if (!block.ok()) {
				return static_cast<int16_t>(ExecFailedBase +
				                            dos::ToNumber(block.error));
			}
			mode0_env_segment = block.segment;
			CopyToMemory(block.segment, 0, env_block, env_length);
		}
	}

	if (mode <= 0) {
		// ResidentStub chooses its ending by this value: MediumNone returns here,
		// MediumUnavailable ends the program after the child.
		SwapInfo.SwapMedium = mode == NoSwapping ? MediumNone : MediumUnavailable;
		if (mode < 0) {
			// Blocks are recorded by their control block, one paragraph below the memory itself.
			SwapInfo.OwnBlock = static_cast<uint16_t>(psp - 1);
			SwapInfo.EnvironmentBlock = static_cast<uint16_t>(
			    machine::PeekWord(psp, dos::psp::EnvironmentSegment) - 1);
			// Without a new environment the child's is copied from the program's, so that block is
			// recorded as the one to keep.
			SwapInfo.KeptBlock = env_length == 0 ? SwapInfo.EnvironmentBlock : 0;
			const dos::McbView first = dos::FirstMcb();
			SwapInfo.FirstExtraBlock =
			    first.Type() == dos::mcb::Middle ? first.segment : SwapInfo.OwnBlock;
		}
	} else {
		const int16_t out = SwapOut(SwapInfo, psp);
		if (out != 0) {
			return out;
		}
		if (SwapInfo.SwapMedium == MediumFile) {
			// The file must be closed before SaveHandleTable marks entries 5 to 19 free. A failed
			// close counts as a failed write, since the swapped data may be incomplete.
			const dos::Error closed = dos::Close(SwapInfo.SwapHandle);
			SwapInfo.SwapHandle = 0xFFFF;
			if (closed != dos::Error::None) {
				ReleaseSwapSpace(SwapInfo);
				return SwapWriteFailed;
			}
		} else if (SwapInfo.SwapMedium == MediumEms) {
			ems::MapPage(SwapInfo.SwapHandle, ems::UnmapPage, 0);
		}
	}

	CopyResidentCode(psp, SwapInfo.SwapMedium);
	StoreBlockRecord(OwnBlockRecord(SwapInfo), psp, resident::Record);
	// ResidentStub works from this copy, so later changes to SwapInfo would not reach it.
	StoreSwapState(SwapInfo, psp, resident::State);
	machine::PokeWord(psp, resident::ExecAnswer, 0);
	machine::PokeWord(psp, resident::ExecFlags, 0);

	SaveHandleTable(psp, dos333);
	const RedirectionName names[3] = {stdin_name, stdout_name, stderr_name};
	for (uint16_t h = 0; h < 3; ++h) {
		// All three slots are preset before the first redirection; otherwise a failure on standard
		// input would make PutBackStandardHandles take leftover bytes for handles.
		machine::PokeWord(psp, static_cast<uint16_t>(resident::Duplicates + 2 * h),
		                  NotRedirected);
	}
	for (uint16_t h = 0; h < 3; ++h) {
		uint16_t slot = NotRedirected;
		const dos::Error e = ApplyRedirection(names[h], h, slot);
		machine::PokeWord(psp, static_cast<uint16_t>(resident::Duplicates + 2 * h), slot);
		if (e != dos::Error::None) {
			if (mode0_env_segment != 0) {
				dos::FreeMemory(mode0_env_segment);
			}
			return RedirectionFailed(psp, mode, e);
		}
	}
	// The saved duplicates sit in entries 5 to 10; the child must not inherit them.
	const machine::FarPointer table = machine::PeekFar(psp, dos::psp::HandleTablePointer);
	// With entries 0 to 4 in use, three redirections leave their duplicates in 6, 7 and 8, entry 5
	// being reused for each opened file. ResidentStub writes the six entries back after the child
	// ends, before it needs the duplicates.
	MoveInMemory(psp, resident::Entries5To10, table.segment,
	             static_cast<uint16_t>(table.offset + 5), 6);
	for (uint16_t i = 5; i <= 10; ++i) {
		machine::Poke(table.segment, static_cast<uint16_t>(table.offset + i),
		              dos::psp::FreeHandle);
	}

	uint16_t env_segment = mode0_env_segment;
	uint16_t own_paras = ResidentParas;
	if (mode != NoSwapping && env_length > 0) {
		// The new environment goes right behind the ResidentArea, which keeps it.
		env_segment = static_cast<uint16_t>(psp + ResidentParas);
		// ResidentStub shrinks the program's block to this size, so the environment has to be
		// counted: 88 paragraphs plus 7 make 95.
		own_paras = static_cast<uint16_t>(own_paras + env_paras);
	}
	FillExecData(psp, program, params, env_segment);
	machine::PokeWord(psp, resident::OwnSize, own_paras);

	// While the child runs, vector 0 points into memory that stays allocated. The old vector is
	// kept in the ResidentArea because ResidentStub also needs it when it ends the program.
	machine::PokeFar(psp, resident::DivideVector, dos::GetVector(0));
	dos::SetVector(0, {psp, resident::Stub});
	if (mode != NoSwapping && env_length > 0) {
		CopyToMemory(env_segment, 0, env_block, env_length);
	}
	if (mode < 0) {
		// The program's own end-of-run steps (the screen dump among them) come first; the
		// child's exit code then ends the program.
		rtl::RunExitProcs();
	}

	ResidentStub(psp);

	// Back in the program.
	RestoreHandleTable(psp);
	dos::SetVector(0, machine::PeekFar(psp, resident::DivideVector));
	// The flag and the answer are fetched now because RestorePrefix overwrites the area they are
	// stored in.
	const bool exec_failed = machine::PeekWord(psp, resident::ExecFlags) & 1;
	const uint16_t exec_answer = machine::PeekWord(psp, resident::ExecAnswer);
	RestorePrefix(psp);
	if (mode0_env_segment != 0) {
		dos::FreeMemory(mode0_env_segment);
	}
	if (exec_failed) {
		return static_cast<int16_t>(ExecFailedBase + exec_answer);
	}
	// The whole status word is returned, not just the exit code in its low byte.
	return static_cast<int16_t>(dos::ChildStatus());
}
