#include "spawn/swap_plan.h"

#include "platform/dos/by_path.h"
#include "platform/dos/memory.h"
#include "platform/host/termination.h"
#include "platform/machine/ems.h"
#include "platform/machine/xms.h"
#include "spawn/env.h"
#include "spawn/path_search.h"

#include <algorithm>
#include <string>

ShortString<81> PresetSwapDirectory;

namespace
{

constexpr std::string_view FirstSwapName = "$$AAAAAA.AAA";
constexpr std::size_t MaxSwapNameChars = SwapFileNameSize - 1; // the NUL needs its byte

} // namespace

bool ChooseSwapDirectory(ShortString<81> &directory)
{
	if (!PresetSwapDirectory.empty()) {
		directory = PresetSwapDirectory;
		return true;
	}
	const ShortString<81> candidates[] = {GetEnvValue("TMP"), GetEnvValue("TEMP"),
	                                      ShortString<81>(".\\"), ShortString<81>("\\")};
	for (const ShortString<81> &candidate : candidates) {
		if (candidate.empty()) {
			continue;
		}
		String255 full = candidate;
		const int flags = AnalysePath(full, 0, PathDrive, PathDir, PathBase, PathExt, full);
		// A full form that does not fit is refused rather than cut into another path.
		if (flags > 0 && (flags & 0x1000) && !(flags & 0x0100) &&
		    full.size() <= directory.capacity) {
			directory = full;
			return true;
		}
	}
	return false;
}

bool MakeUniqueSwapName(const ShortString<81> &directory, ShortString<81> &name)
{
	if (directory.size() + FirstSwapName.size() > MaxSwapNameChars) {
		return false;
	}
	name = directory;
	name.Append(FirstSwapName);
	// The step position walks leftwards and never back; the names run out when it would
	// reach the leading "$$", before any character that is no name character appears.
	const std::size_t first_letter = directory.size() + 3;
	std::size_t p = name.size();
	while (FileExists(name)) {
		if (name.At(p) >= 'Z') {
			--p;
		}
		if (name.At(p) == '.') {
			--p;
		}
		if (p < first_letter) {
			return false;
		}
		name.Set(p, static_cast<uint8_t>(name.At(p) + 1));
	}
	return true;
}

uint32_t CountSwapParagraphs(SwapState &state, uint16_t first_mcb, uint16_t psp)
{
	// An own block of 1000 paragraphs with 88 resident and one further block of 50 gives 912 + 52
	// = 964.
	uint32_t paras = dos::McbView{state.OwnBlock}.SizeParas() - uint32_t{ResidentParas};
	state.FirstExtraBlock = 0;
	state.ExtraBlockCount = 0;
	for (dos::McbView block{first_mcb};; block = block.Next()) {
		if (IsFurtherBlock(state, psp, block.segment)) {
			paras += block.SizeParas() + 2u;
			if (state.ExtraBlockCount == 0) {
				state.FirstExtraBlock = block.segment;
			}
			++state.ExtraBlockCount;
		}
		if (IsLastBlock(block.segment)) {
			return paras;
		}
	}
}

uint16_t EmsPagesFor(uint32_t paras)
{
	// With 1024 paragraphs to a page, 1024 need 1 page and 1025 need 2.
	return static_cast<uint16_t>((paras + EmsPageParas - 1) / EmsPageParas);
}

uint16_t XmsKilobytesFor(uint32_t paras)
{
	// A kilobyte is 64 paragraphs, so 65 paragraphs need 2.
	return static_cast<uint16_t>((paras + 63) / 64);
}

namespace
{

bool TryEms(uint32_t paras)
{
	// The driver is recognised by its name in the segment of interrupt 67h before it is called,
	// because without a driver the vector need not lead to one.
	const machine::FarPointer vector = dos::GetVector(0x67);
	for (uint16_t i = 0; i < 8; ++i) {
		if (machine::Peek(vector.segment,
		                  static_cast<uint16_t>(ems::DeviceNameOffset + i)) !=
		    static_cast<uint8_t>(ems::DeviceName[i])) {
			return false;
		}
	}
	if (ems::GetStatus() != ems::Status::Ok) {
		return false;
	}
	const ems::VersionAnswer version = ems::GetVersion();
	if (version.status != ems::Status::Ok || version.version_bcd < 0x30) {
		return false;
	}
	// Asked before pages are allocated, so a missing frame leaves none to free.
	const ems::Frame frame = ems::GetPageFrame();
	if (frame.status != ems::Status::Ok) {
		return false;
	}
	const ems::Allocation pages = ems::AllocatePages(EmsPagesFor(paras));
	if (pages.status != ems::Status::Ok) {
		return false;
	}
	SwapInfo.EmsFrame = frame.segment;
	SwapInfo.SwapHandle = pages.handle;
	SwapInfo.SwapMedium = MediumEms;
	return true;
}

bool TryXms(uint32_t paras)
{
	if (xms::InstallationCheck() != 0x80) {
		return false;
	}
	SwapInfo.XmsEntry = xms::DriverEntry();
	const xms::Answer block = xms::AllocateKb(SwapInfo.XmsEntry, XmsKilobytesFor(paras));
	if (!block.ok()) {
		return false;
	}
	SwapInfo.SwapHandle = block.dx;
	SwapInfo.SwapMedium = MediumXms;
	return true;
}

// Sets the file's full size with one seek and a one-byte write, so that a disk too small
// for the swap stream is found before anything is swapped out.
bool Preallocate(uint16_t handle, uint32_t paras)
{
	// 100 paragraphs are 1600 bytes, so the last byte is at offset 1599.
	const uint32_t last = paras * 16 - 1;
	const dos::Result<uint32_t> at =
	    dos::Seek(handle, static_cast<int32_t>(last), dos::SeekFrom::Start);
	if (!at.ok() || at.value != last) {
		return false;
	}
	const uint8_t byte = 0;
	const dos::Result<uint32_t> written = dos::Write(handle, &byte, 1);
	// DOS reports a full disk as a short count without an error, so the count is checked too.
	if (!written.ok() || written.value != 1) {
		return false;
	}
	return dos::Seek(handle, 0, dos::SeekFrom::Start).ok();
}

bool TryFile(uint16_t flags, uint32_t paras, ShortString<81> &buffer)
{
	const uint8_t attributes = (flags & HiddenSwapFile) ? dos::attr::Hidden : 0;
	dos::Result<uint16_t> created;
	// With DosUniqueName this starts as just the directory, and the create call adds the name it
	// made.
	std::string name = buffer.str();
	// A termination signal while the file is prepared, written or read back in removes
	// it: no edition is being written while a child runs, so the one slot is free.
	platform::HoldTermination();
	if (flags & DosUniqueName) {
		created = dos::CreateUnique(name, attributes);
	} else {
		created = dos::Create(name, attributes);
	}
	// Registered while termination is held, so no signal can fall between creating the file and
	// noting its name.
	if (created.ok()) {
		platform::RemoveOnTermination(name);
	}
	platform::ReleaseTermination();
	if (!created.ok()) {
		return false;
	}
	// A name that does not fit the swap state whole could not be deleted afterwards.
	if (name.size() > MaxSwapNameChars) {
		dos::Close(created.value);
		dos::Delete(name);
		platform::KeepOnTermination();
		return false;
	}
	buffer = name;
	// The zero fill supplies the NUL, for which the length check above left a byte.
	SwapInfo.SwapFileName.fill(0);
	std::copy(name.begin(), name.end(), SwapInfo.SwapFileName.begin());
	SwapInfo.SwapHandle = created.value;

	bool preallocate = !(flags & SkipPreallocation);
	if (preallocate && (flags & NoPreallocOnNetwork)) {
		const dos::Result<uint16_t> remote = dos::HandleIsRemote(created.value);
		// When the query fails the file counts as local and is still preallocated.
		preallocate = !(remote.ok() && (remote.value & 0x8000));
	}
	if (preallocate && !Preallocate(created.value, paras)) {
		dos::Close(created.value);
		dos::Delete(name);
		platform::KeepOnTermination();
		return false;
	}
	SwapInfo.SwapMedium = MediumFile;
	return true;
}

} // namespace

int16_t PrepareSwapSpace(uint16_t flags, ShortString<81> &buffer)
{
	const uint16_t psp = dos::ProgramPrefix();
	SwapInfo.OwnBlock = static_cast<uint16_t>(psp - 1);
	SwapInfo.FirstExtraBlock = SwapInfo.OwnBlock;
	SwapInfo.EnvironmentBlock =
	    static_cast<uint16_t>(machine::PeekWord(psp, dos::psp::EnvironmentSegment) - 1);
	// Must be set before CountSwapParagraphs, which passes the state to IsFurtherBlock.
	SwapInfo.KeptBlock = (flags & KeepEnvironmentBlock) ? SwapInfo.EnvironmentBlock : 0;

	if (dos::ResidentCodeSegment() <= psp + ResidentParas) {
		SwapInfo.SwapMedium = MediumLayoutError;
		return -2;
	}
	uint16_t start = SwapInfo.OwnBlock;
	const machine::FarPointer lists = dos::ListOfLists();
	if (lists.segment != 0 || lists.offset != 0) {
		const uint16_t first =
		    machine::PeekWord(lists.segment, static_cast<uint16_t>(lists.offset - 2));
		if (dos::McbView{first}.Type() == dos::mcb::Middle) {
			start = first;
		}
	}
	const uint32_t paras = CountSwapParagraphs(SwapInfo, start, psp);

	const bool xms_first = flags & XmsBeforeEms;
	// Evaluation stops at the first medium that succeeds: EMS, XMS, file, or with xms_first XMS,
	// EMS, file.
	const bool done = (!xms_first && (flags & SwapToEms) && TryEms(paras)) ||
	                  ((flags & SwapToXms) && TryXms(paras)) ||
	                  (xms_first && (flags & SwapToEms) && TryEms(paras)) ||
	                  ((flags & SwapToFile) && TryFile(flags, paras, buffer));
	if (!done) {
		SwapInfo.SwapMedium = MediumUnavailable;
		return -1;
	}
	return SwapInfo.SwapMedium;
}
