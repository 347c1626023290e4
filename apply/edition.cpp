// The new edition's writer: output buffer, temporary file, the one-step rename.
#include "apply/edition.h"

#include "apply/verify.h"
#include "fileutil/copy.h"
#include "fileutil/replace.h"
#include "platform/crt/crt.h"

#include <cstring>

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
// the disk works while the applier goes on and the commit at the end has little left. A
// weekly edition of some 3 MiB must have stretches of its own, or all of it waits for the
// commit.
constexpr uint64_t WritebackStretchBytes = 1u << 20;
uint64_t WrittenBytes = 0;      // bytes in the temporary file
uint64_t WritebackFromByte = 0; // where the stretch not yet started begins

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

// A Ctrl-Break stops the writing: the edition never takes its name.
bool Interrupted()
{
	if (crt::BreakPending() && EditionError == 0) {
		EditionError = EditionBreak;
	}
	return EditionError == EditionBreak;
}

// Writes what the buffer holds; false (error pending) when it was not all stored, or a
// Ctrl-Break came.
bool FlushOutput()
{
	if (Interrupted() || OutputFill == 0 || EditionError != 0) {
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
	switch (CreateReplacement(final_name, OutputFile, EditionTempName)) {
	case ReplaceStart::Started:
		return EditionStart::Started;
	case ReplaceStart::Refused:
		return EditionStart::Refused;
	case ReplaceStart::NotCreated:
		break;
	}
	OutputFailed();
	return EditionStart::NotCreated;
}

void LimitEditionReaders(const String255 &source)
{
	LimitReplacementReaders(EditionTempName, source);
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
	if (!CloseReplacement(OutputFile)) {
		OutputFailed();
		return false;
	}
	// The last moment a break can still leave the old edition as it was.
	if (Interrupted()) {
		return false;
	}
	if (!RenameReplacement(EditionTempName, final_name)) {
		OutputFailed();
		return false;
	}
	return true;
}

void AbandonEdition()
{
	ReleaseOutputBuffer();
	DropReplacement(OutputFile, EditionTempName);
}
