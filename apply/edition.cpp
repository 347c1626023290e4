// The new edition's writer: output buffer, temporary file, the one-step rename.
#include "apply/edition.h"

#include "apply/verify.h"
#include "fileutil/copy.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "platform/host/termination.h"

#include <cstring>
#include <string>

EditionTarget EditionMode = EditionTarget::File;
uint32_t EditionCrc = 0;
uint64_t EditionBytes = 0;
String255 EditionTempName;
rtl::File OutputFile;
uint8_t *OutputBuffer = nullptr;
std::size_t OutputFill = 0;
uint16_t EditionError = 0;

namespace
{

// Every this many bytes written, the stretch is started on its way to the medium, so that
// the disk works while the applier goes on and the commit at the end has little left.
constexpr uint64_t WritebackStretchBytes = 4u << 20;
uint64_t WrittenBytes = 0;      // bytes in the temporary file
uint64_t WritebackFromByte = 0; // where the stretch not yet started begins

constexpr char NameDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t NameDigitCount = sizeof NameDigits - 1;

void ReleaseOutputBuffer()
{
	if (OutputBuffer != nullptr) {
		rtl::FreeMem(OutputBuffer, OutputBufferSize);
		OutputBuffer = nullptr;
	}
	OutputFill = 0;
}

// Records a failure of the output: the error is pending, its number kept.
void OutputFailed()
{
	EditionError = rtl::PendingIoError();
}

// Refuses a final name at which no file can be written or replaced: error pending. What
// stands there must be a file DOS can open (no FIFO, device or directory) and not
// read-only; the host's permissions on it do not matter, the rename needs only the
// directory's.
bool FinalNameUsable(const String255 &final_name)
{
	const dos::Result<uint16_t> probe = dos::Open(final_name.view(), dos::open_mode::Read);
	if (probe.error == dos::Error::FileNotFound) {
		return true;
	}
	if (!probe.ok()) {
		rtl::SetIoError(probe.error);
		return false;
	}
	dos::Close(probe.value);
	const dos::Result<uint8_t> attributes = dos::GetAttributes(final_name.view());
	if (attributes.ok() && (attributes.value & dos::attr::ReadOnly) != 0) {
		rtl::SetIoError(dos::Error::AccessDenied);
		return false;
	}
	return true;
}

// Creates the temporary file under the first free name: the final name's directory and
// base name, ".$" and two characters.
bool CreateTemporary(const String255 &final_name)
{
	const std::string name = final_name.str();
	const std::size_t file_at = FileNamePos(final_name) - 1;
	const std::size_t dot = name.find('.', file_at);
	const std::string stem = name.substr(0, dot) + ".$";
	for (std::size_t n = 0; n < NameDigitCount * NameDigitCount; ++n) {
		const std::string candidate =
		    stem + NameDigits[n / NameDigitCount] + NameDigits[n % NameDigitCount];
		// A termination signal between the create and the registration would leave the
		// file behind.
		platform::HoldTermination();
		const dos::Result<uint16_t> r = dos::CreateNew(candidate, 0);
		if (r.error == dos::Error::FileExists) {
			platform::ReleaseTermination();
			continue;
		}
		if (!r.ok()) {
			platform::ReleaseTermination();
			rtl::SetIoError(r.error);
			return false;
		}
		dos::Close(r.value);
		EditionTempName = String255(candidate);
		platform::RemoveOnTermination(EditionTempName.view());
		platform::ReleaseTermination();
		rtl::Assign(OutputFile, EditionTempName.view());
		rtl::Reset(OutputFile, 1);
		return rtl::PendingIoError() == 0;
	}
	rtl::SetIoError(dos::Error::AccessDenied); // every name of the directory taken
	return false;
}

// Writes what the buffer holds; false (error pending) when it was not all stored.
bool FlushOutput()
{
	if (OutputFill == 0 || EditionError != 0) {
		return EditionError == 0;
	}
	FeedEditionSum(NewEditionSum, OutputBuffer, OutputFill);
	if (EditionMode == EditionTarget::Checksum) {
		EditionCrc = ~UpdateCrc32(~EditionCrc, OutputBuffer, OutputFill);
	} else {
		rtl::BlockWrite(OutputFile, OutputBuffer, static_cast<uint32_t>(OutputFill));
		if (rtl::PendingIoError() != 0) {
			OutputFailed();
			return false;
		}
		WrittenBytes += OutputFill;
		if (WrittenBytes - WritebackFromByte >= WritebackStretchBytes) {
			dos::StartCommit(OutputFile.handle, WritebackFromByte,
			                 WrittenBytes - WritebackFromByte);
			WritebackFromByte = WrittenBytes;
		}
	}
	OutputFill = 0;
	return true;
}

} // namespace

EditionStart BeginEdition(const String255 &final_name)
{
	EditionError = 0;
	EditionCrc = 0;
	EditionBytes = 0;
	WrittenBytes = 0;
	WritebackFromByte = 0;
	EditionTempName = String255();
	OutputFill = 0;
	BeginEditionSum(NewEditionSum);
	OutputBuffer = static_cast<uint8_t *>(rtl::GetMem(OutputBufferSize));
	if (OutputBuffer == nullptr) {
		return EditionStart::NoMemory;
	}
	if (EditionMode == EditionTarget::Checksum) {
		return EditionStart::Started;
	}
	if (!FinalNameUsable(final_name)) {
		return EditionStart::Refused;
	}
	if (!CreateTemporary(final_name)) {
		OutputFailed();
		return EditionStart::NotCreated;
	}
	return EditionStart::Started;
}

void PutEdition(const uint8_t *bytes, std::size_t count)
{
	while (count > 0 && EditionError == 0) {
		if (OutputFill == OutputBufferSize && !FlushOutput()) {
			return;
		}
		const std::size_t room = OutputBufferSize - OutputFill;
		const std::size_t part = count < room ? count : room;
		std::memcpy(OutputBuffer + OutputFill, bytes, part);
		OutputFill += part;
		EditionBytes += part;
		bytes += part;
		count -= part;
	}
}

bool FlushEdition()
{
	return FlushOutput();
}

bool FinishEdition(const String255 &final_name)
{
	if (!FlushOutput()) {
		return false;
	}
	ReleaseOutputBuffer();
	if (EditionMode == EditionTarget::Checksum) {
		return true;
	}
	// On the medium before it takes the final name: after a power cut the edition is then
	// either the whole new one or whatever stood there before.
	rtl::SetIoError(dos::CommitFile(OutputFile.handle));
	rtl::Close(OutputFile);
	if (rtl::PendingIoError() == 0) {
		// Once renamed, the temporary name is free for another run: a signal from here on
		// must not remove what may be that run's file. Held back meanwhile, a signal finds
		// either the edition in place or the temporary file registered again.
		platform::HoldTermination();
		platform::KeepOnTermination();
		rtl::SetIoError(dos::ReplaceFile(EditionTempName.view(), final_name.view()));
		if (rtl::PendingIoError() != 0) {
			platform::RemoveOnTermination(EditionTempName.view());
		}
		platform::ReleaseTermination();
	}
	if (rtl::PendingIoError() != 0) {
		OutputFailed();
		return false;
	}
	EditionTempName = String255();
	return true;
}

void AbandonEdition()
{
	ReleaseOutputBuffer();
	if (OutputFile.mode != rtl::FileMode::Closed) {
		rtl::Close(OutputFile);
	}
	if (!EditionTempName.empty()) {
		rtl::SetIoError(dos::Delete(EditionTempName.view()));
		platform::KeepOnTermination();
		EditionTempName = String255();
	}
}
