/*
 * Computes file checksums and copies files without giving a damaged copy the destination's name.
 * VerifiedCopy takes the source's checksum, lets CopyOnce write the data, checksums the result and
 * only then renames it; PlainCopy uses the same CopyOnce once, without the checks. Both share
 * CopyBuffer, so one copy must end before another begins, and both report through CopyError. File
 * errors stay pending in the runtime library until they are taken, so the order of CopyFailed,
 * TakeIoError and the clean-up calls decides which error is kept.
 */
#include "fileutil/copy.h"

#include "fileutil/replace.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"

#include <libdeflate.h>

// clang-format off
const uint32_t CrcTable[256] = {
	0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu, 0x076DC419u, 0x706AF48Fu,
	0xE963A535u, 0x9E6495A3u, 0x0EDB8832u, 0x79DCB8A4u, 0xE0D5E91Eu, 0x97D2D988u,
	0x09B64C2Bu, 0x7EB17CBDu, 0xE7B82D07u, 0x90BF1D91u, 0x1DB71064u, 0x6AB020F2u,
	0xF3B97148u, 0x84BE41DEu, 0x1ADAD47Du, 0x6DDDE4EBu, 0xF4D4B551u, 0x83D385C7u,
	0x136C9856u, 0x646BA8C0u, 0xFD62F97Au, 0x8A65C9ECu, 0x14015C4Fu, 0x63066CD9u,
	0xFA0F3D63u, 0x8D080DF5u, 0x3B6E20C8u, 0x4C69105Eu, 0xD56041E4u, 0xA2677172u,
	0x3C03E4D1u, 0x4B04D447u, 0xD20D85FDu, 0xA50AB56Bu, 0x35B5A8FAu, 0x42B2986Cu,
	0xDBBBC9D6u, 0xACBCF940u, 0x32D86CE3u, 0x45DF5C75u, 0xDCD60DCFu, 0xABD13D59u,
	0x26D930ACu, 0x51DE003Au, 0xC8D75180u, 0xBFD06116u, 0x21B4F4B5u, 0x56B3C423u,
	0xCFBA9599u, 0xB8BDA50Fu, 0x2802B89Eu, 0x5F058808u, 0xC60CD9B2u, 0xB10BE924u,
	0x2F6F7C87u, 0x58684C11u, 0xC1611DABu, 0xB6662D3Du, 0x76DC4190u, 0x01DB7106u,
	0x98D220BCu, 0xEFD5102Au, 0x71B18589u, 0x06B6B51Fu, 0x9FBFE4A5u, 0xE8B8D433u,
	0x7807C9A2u, 0x0F00F934u, 0x9609A88Eu, 0xE10E9818u, 0x7F6A0DBBu, 0x086D3D2Du,
	0x91646C97u, 0xE6635C01u, 0x6B6B51F4u, 0x1C6C6162u, 0x856530D8u, 0xF262004Eu,
	0x6C0695EDu, 0x1B01A57Bu, 0x8208F4C1u, 0xF50FC457u, 0x65B0D9C6u, 0x12B7E950u,
	0x8BBEB8EAu, 0xFCB9887Cu, 0x62DD1DDFu, 0x15DA2D49u, 0x8CD37CF3u, 0xFBD44C65u,
	0x4DB26158u, 0x3AB551CEu, 0xA3BC0074u, 0xD4BB30E2u, 0x4ADFA541u, 0x3DD895D7u,
	0xA4D1C46Du, 0xD3D6F4FBu, 0x4369E96Au, 0x346ED9FCu, 0xAD678846u, 0xDA60B8D0u,
	0x44042D73u, 0x33031DE5u, 0xAA0A4C5Fu, 0xDD0D7CC9u, 0x5005713Cu, 0x270241AAu,
	0xBE0B1010u, 0xC90C2086u, 0x5768B525u, 0x206F85B3u, 0xB966D409u, 0xCE61E49Fu,
	0x5EDEF90Eu, 0x29D9C998u, 0xB0D09822u, 0xC7D7A8B4u, 0x59B33D17u, 0x2EB40D81u,
	0xB7BD5C3Bu, 0xC0BA6CADu, 0xEDB88320u, 0x9ABFB3B6u, 0x03B6E20Cu, 0x74B1D29Au,
	0xEAD54739u, 0x9DD277AFu, 0x04DB2615u, 0x73DC1683u, 0xE3630B12u, 0x94643B84u,
	0x0D6D6A3Eu, 0x7A6A5AA8u, 0xE40ECF0Bu, 0x9309FF9Du, 0x0A00AE27u, 0x7D079EB1u,
	0xF00F9344u, 0x8708A3D2u, 0x1E01F268u, 0x6906C2FEu, 0xF762575Du, 0x806567CBu,
	0x196C3671u, 0x6E6B06E7u, 0xFED41B76u, 0x89D32BE0u, 0x10DA7A5Au, 0x67DD4ACCu,
	0xF9B9DF6Fu, 0x8EBEEFF9u, 0x17B7BE43u, 0x60B08ED5u, 0xD6D6A3E8u, 0xA1D1937Eu,
	0x38D8C2C4u, 0x4FDFF252u, 0xD1BB67F1u, 0xA6BC5767u, 0x3FB506DDu, 0x48B2364Bu,
	0xD80D2BDAu, 0xAF0A1B4Cu, 0x36034AF6u, 0x41047A60u, 0xDF60EFC3u, 0xA867DF55u,
	0x316E8EEFu, 0x4669BE79u, 0xCB61B38Cu, 0xBC66831Au, 0x256FD2A0u, 0x5268E236u,
	0xCC0C7795u, 0xBB0B4703u, 0x220216B9u, 0x5505262Fu, 0xC5BA3BBEu, 0xB2BD0B28u,
	0x2BB45A92u, 0x5CB36A04u, 0xC2D7FFA7u, 0xB5D0CF31u, 0x2CD99E8Bu, 0x5BDEAE1Du,
	0x9B64C2B0u, 0xEC63F226u, 0x756AA39Cu, 0x026D930Au, 0x9C0906A9u, 0xEB0E363Fu,
	0x72076785u, 0x05005713u, 0x95BF4A82u, 0xE2B87A14u, 0x7BB12BAEu, 0x0CB61B38u,
	0x92D28E9Bu, 0xE5D5BE0Du, 0x7CDCEFB7u, 0x0BDBDF21u, 0x86D3D2D4u, 0xF1D4E242u,
	0x68DDB3F8u, 0x1FDA836Eu, 0x81BE16CDu, 0xF6B9265Bu, 0x6FB077E1u, 0x18B74777u,
	0x88085AE6u, 0xFF0F6A70u, 0x66063BCAu, 0x11010B5Cu, 0x8F659EFFu, 0xF862AE69u,
	0x616BFFD3u, 0x166CCF45u, 0xA00AE278u, 0xD70DD2EEu, 0x4E048354u, 0x3903B3C2u,
	0xA7672661u, 0xD06016F7u, 0x4969474Du, 0x3E6E77DBu, 0xAED16A4Au, 0xD9D65ADCu,
	0x40DF0B66u, 0x37D83BF0u, 0xA9BCAE53u, 0xDEBB9EC5u, 0x47B2CF7Fu, 0x30B5FFE9u,
	0xBDBDF21Cu, 0xCABAC28Au, 0x53B39330u, 0x24B4A3A6u, 0xBAD03605u, 0xCDD70693u,
	0x54DE5729u, 0x23D967BFu, 0xB3667A2Eu, 0xC4614AB8u, 0x5D681B02u, 0x2A6F2B94u,
	0xB40BBE37u, 0xC30C8EA1u, 0x5A05DF1Bu, 0x2D02EF8Du,
};
// clang-format on

uint16_t CopyError = 0;
String255 VerifiedCrc32;

namespace
{

// The transfer buffer of both copies, taken and released by each copy.
uint8_t *CopyBuffer = nullptr;

// Kept apart from the checksum because every outcome but Done carries the value 0, which is also
// the checksum of an empty file.
enum class CrcOutcome { Done, NotOpened, NoBuffer, ReadFailed };

struct CrcResult {
	CrcOutcome outcome = CrcOutcome::NotOpened;
	uint32_t crc = 0; // 0 unless Done
};

// The checksum of a file; a read or close failure leaves its error pending.
CrcResult ChecksumFile(const String255 &path)
{
	CrcResult result;
	auto *buffer = static_cast<uint8_t *>(rtl::GetMem(ChecksumBufferSize));
	if (buffer == nullptr) {
		result.outcome = CrcOutcome::NoBuffer;
		return result;
	}
	rtl::File f;
	rtl::Assign(f, path.view());
	bool opened = false;
	// TakeIoError clears the error of each failed try, so the next Reset starts clean. After three
	// failures nothing is pending and the outcome keeps its initial NotOpened, which is why
	// FileCrc32 returns zeros for such a file instead of stopping.
	for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
		rtl::Reset(f, 1);
		opened = rtl::TakeIoError() == 0;
	}
	if (opened) {
		uint32_t crc = 0xFFFFFFFFu;
		for (;;) {
			uint32_t got = 0;
			rtl::BlockRead(f, buffer, ChecksumBufferSize, &got);
			// The end is a read that yields nothing, not a short one: a file of 300000 bytes gives
			// 262144, then 37856, then 0.
			if (rtl::PendingIoError() != 0 || got == 0) {
				break;
			}
			crc = UpdateCrc32(crc, buffer, got);
		}
		// The read error is set aside so that Close runs with none pending, then put back to
		// decide the outcome.
		const uint16_t read_error = rtl::TakeIoError();
		rtl::Close(f);
		rtl::SetIoError(read_error);
		result.outcome =
		    rtl::PendingIoError() == 0 ? CrcOutcome::Done : CrcOutcome::ReadFailed;
		// The final complement. With an empty file the register is still 0xFFFFFFFF, so the result
		// is 0.
		result.crc = result.outcome == CrcOutcome::Done ? ~crc : 0;
	}
	rtl::FreeMem(buffer, ChecksumBufferSize);
	return result;
}

// Takes the pending error as the reason the copy failed.
void CopyFailed()
{
	// Taking the error also clears it for the next file operation. CopyError is written only for a
	// real error, so a later call with nothing pending keeps the reason already recorded.
	const uint16_t error = rtl::TakeIoError();
	if (error != 0) {
		CopyError = error;
	}
}

// NotOpened concerns the source alone: its error is dropped, CopyError is left as it was and the
// destination has not been touched. A destination that cannot be created counts as Failed.
enum class CopyOutcome { NotOpened, Complete, Failed };

// One pass of the copy loop through CopyBuffer into a temporary file beside dest_path,
// created only once the source is open. Complete: the temporary file is on the medium and
// closed, its name in temp_name. Otherwise nothing of it is left and CopyError says why.
// A scratch copy is written under dest_path itself, which temp_name then names: nothing
// stands there that a failed copy could spoil, and it saves the rename.
CopyOutcome CopyOnce(const String255 &source_path, const String255 &dest_path, String255 &temp_name,
                     CopyKeep keep)
{
	rtl::File source;
	rtl::Assign(source, source_path.view());
	rtl::Reset(source, 1);
	if (rtl::TakeIoError() != 0) {
		return CopyOutcome::NotOpened;
	}
	rtl::File dest;
	// A device (NUL) has no directory to hold a temporary file: it is written directly.
	const bool device = dos::IsDevice(dest_path.view());
	const bool direct = device || keep == CopyKeep::Scratch;
	if (direct) {
		rtl::Assign(dest, dest_path.view());
		rtl::Rewrite(dest, 1);
		// The name is handed over only after Rewrite has succeeded, so the failure path below has
		// no destination name to drop. For a device it stays empty, which tells PlainCopy that
		// there is nothing to rename.
		if (!device && rtl::PendingIoError() == 0) {
			temp_name = dest_path;
		}
	}
	if (direct ? rtl::PendingIoError() != 0
	           : CreateReplacement(dest_path, dest, temp_name) != ReplaceStart::Started) {
		// The reason is recorded before the clean-up; errors of the clean-up itself are then
		// discarded and cannot replace it.
		CopyFailed();
		rtl::Close(source);
		rtl::TakeIoError();
		DropReplacement(dest, temp_name);
		rtl::TakeIoError();
		return CopyOutcome::Failed;
	}
	LimitReplacementReaders(temp_name, source_path);
	CopyOutcome outcome = CopyOutcome::Complete;
	for (;;) {
		uint32_t stored = 0;
		bool full = false;
		rtl::BlockCopy(source, dest, CopyBlockSize, CopyBuffer, CopyBufferSize, stored,
		               full);
		// A full medium is reported by a flag, so it is turned into a pending error here and takes
		// the same way out as any other failure.
		if (full) {
			rtl::SetIoError(dos::Error::DiskWrite);
		}
		if (rtl::PendingIoError() != 0) {
			outcome = CopyOutcome::Failed;
			break;
		}
		// Only a step that stores nothing, with no error pending, ends the copy as complete.
		if (stored == 0) {
			break;
		}
	}
	// Must come before the source is closed, so that the error of the loop is taken first and
	// Close runs with none pending.
	CopyFailed();
	rtl::Close(source);
	CopyFailed();
	if (direct) {
		// A scratch copy needs no commit: after a power cut nothing is taken from it.
		rtl::Close(dest);
		if (rtl::PendingIoError() != 0) {
			outcome = CopyOutcome::Failed;
		}
		CopyFailed();
	} else if (outcome == CopyOutcome::Complete && !CloseReplacement(dest)) {
		outcome = CopyOutcome::Failed;
		CopyFailed();
	}
	if (outcome != CopyOutcome::Complete) {
		DropReplacement(dest, temp_name);
		rtl::TakeIoError();
	}
	return outcome;
}

// The caller must reach ReleaseCopyBuffer on every path after a true result. After false there is
// nothing to release.
bool TakeCopyBuffer()
{
	CopyBuffer = static_cast<uint8_t *>(rtl::GetMem(CopyBufferSize));
	return CopyBuffer != nullptr;
}

void ReleaseCopyBuffer()
{
	rtl::FreeMem(CopyBuffer, CopyBufferSize);
	CopyBuffer = nullptr;
}

void AppendBackslash(String255 &dir)
{
	if (dir.empty() || dir.At(dir.size()) != '\\') {
		dir.Append('\\');
	}
}

} // namespace

void InitCopyUnit()
{
	rtl::SetHeapErrorHandler(AllocationFailureHandler);
}

// The answer true makes a failed request come back as a null block, which ChecksumFile and
// TakeCopyBuffer test for.
bool AllocationFailureHandler(std::size_t /*size_bytes*/)
{
	return true;
}

// The high half comes first: 0x1F gives digits[1] and digits[15], "1F".
String255 HexByte(uint8_t value)
{
	static constexpr char digits[] = "0123456789ABCDEF";
	String255 r;
	r.Append(digits[value >> 4]);
	r.Append(digits[value & 0x0F]);
	return r;
}

String255 HexWord(uint16_t value)
{
	return HexByte(static_cast<uint8_t>(value >> 8)) + HexByte(static_cast<uint8_t>(value));
}

// Built from the two halves, high word first, so 0x0000CAFE becomes "0000" and "CAFE".
String255 HexLong(uint32_t value)
{
	return HexWord(static_cast<uint16_t>(value >> 16)) + HexWord(static_cast<uint16_t>(value));
}

// Takes and returns the uncomplemented register, so the result of one block can be passed straight
// in with the next, as ChecksumFile does.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t *bytes, std::size_t count)
{
	// libdeflate keeps its running value complemented; ours is the register itself.
	return ~libdeflate_crc32(~crc, bytes, count);
}

// The low byte of the register, mixed with the data byte, picks the entry. From 0xFFFFFFFF a byte
// 0x00 picks entry 255, 0x2D02EF8D, and combining it with 0x00FFFFFF gives 0x2DFD1072.
uint32_t UpdateCrc32ByTable(uint32_t crc, const uint8_t *bytes, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i) {
		crc = CrcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
	}
	return crc;
}

String255 FileCrc32(String255 path)
{
	const CrcResult result = ChecksumFile(path);
	// Comes before the result is used: a read failure also leaves the checksum 0 and would
	// otherwise pass for an empty file.
	rtl::CheckIo();
	return HexLong(result.crc);
}

bool VerifiedCopy(String255 file_name, String255 source_dir, String255 dest_dir, CopyKeep keep)
{
	CopyError = 0;
	AppendBackslash(source_dir);
	AppendBackslash(dest_dir);
	const String255 source_path = source_dir + file_name;
	const String255 dest_path = dest_dir + file_name;
	// A copy onto the source itself copies nothing: refused.
	if (dos::SameFile(source_path.view(), dest_path.view())) {
		return false;
	}
	const CrcResult source_crc = ChecksumFile(source_path);
	CopyFailed();
	// TakeCopyBuffer stands last, so the earlier conditions return with no buffer held. NotOpened
	// is let through: CopyOnce opens the source again and ends the loop if that fails too.
	if (source_crc.outcome == CrcOutcome::NoBuffer ||
	    source_crc.outcome == CrcOutcome::ReadFailed || !TakeCopyBuffer()) {
		return false;
	}
	const String255 wanted = HexLong(source_crc.crc);
	// Set before anything is copied, so it describes a finished copy only when the result is true.
	VerifiedCrc32 = wanted;
	bool verified = false;
	for (int attempts = 0; attempts < 3 && !verified; ++attempts) {
		String255 temp_name;
		if (CopyOnce(source_path, dest_path, temp_name, keep) != CopyOutcome::Complete) {
			break;
		}
		// The copy is checked before it takes the destination's name: a copy that does
		// not verify never replaces what stands there.
		const CrcResult copy_crc = ChecksumFile(temp_name);
		CopyFailed();
		// The outcome is tested along with the text, because a checksum that could not be taken
		// reads "00000000" and would match an empty source.
		verified = copy_crc.outcome == CrcOutcome::Done && HexLong(copy_crc.crc) == wanted;
		if (verified && keep == CopyKeep::Scratch) {
			// Clearing the name keeps the DropReplacement below from removing the finished copy.
			temp_name = String255(); // written in place
		} else if (verified && !RenameReplacement(temp_name, dest_path)) {
			// A failed rename also uses up an attempt: the checksum was Done, so the loop goes on
			// and copies the file again while attempts remain.
			verified = false;
			CopyFailed();
		}
		// CopyOnce has already closed the copy, so a file variable that was never opened is passed
		// along with the name.
		rtl::File closed;
		DropReplacement(closed, temp_name);
		rtl::TakeIoError();
		if (copy_crc.outcome != CrcOutcome::Done) {
			break; // the copy cannot be verified
		}
	}
	ReleaseCopyBuffer();
	return verified;
}

bool PlainCopy(String255 source_path, String255 dest_path)
{
	CopyError = 0;
	if (dos::SameFile(source_path.view(), dest_path.view())) {
		return false;
	}
	if (!TakeCopyBuffer()) {
		return false;
	}
	String255 temp_name;
	bool complete =
	    CopyOnce(source_path, dest_path, temp_name, CopyKeep::Durable) == CopyOutcome::Complete;
	// An empty name after a complete copy means a device was written directly. A failed rename is
	// not tried again here, and its error is taken before the temporary file is dropped.
	if (complete && !temp_name.empty() && !RenameReplacement(temp_name, dest_path)) {
		complete = false;
		CopyFailed();
		rtl::File closed;
		DropReplacement(closed, temp_name);
		rtl::TakeIoError();
	}
	ReleaseCopyBuffer();
	return complete;
}
