// The engine shared by both variants: the new edition's name, the sequence check and the
// command loop.
#include "apply/applier.h"

#include "apply/observe.h"
#include "fileutil/strings.h"
#include "platform/dos.h"

String255 OutputName;
int16_t NodesAdded = 0;
String255 LineBuffer;
rtl::TextFile DiffText;
rtl::TextFile ListText;
rtl::File OutputFile;
uint8_t *DiffBuffer = nullptr;
uint8_t *ListBuffer = nullptr;
CommandLinesObserver ObserveCommandLines = nullptr;

namespace
{

void AfterStep(IoPolicy policy, rtl::Place where = rtl::Place::Here())
{
	if (policy == IoPolicy::Stop) {
		rtl::CheckIo(where);
	}
}

// The first line of a text file, empty when it cannot be read.
String255 FirstLine(const String255 &name, IoPolicy policy)
{
	rtl::TextFile f;
	String255 line;
	rtl::Assign(f, name.view());
	rtl::Reset(f);
	AfterStep(policy);
	// A file that did not open is not closed: closing it would replace the error that
	// says why (not found, access denied) by "file not open".
	const bool opened = f.mode != rtl::FileMode::Closed;
	rtl::ReadLn(f, line);
	AfterStep(policy);
	if (opened) {
		rtl::Close(f);
		AfterStep(policy);
	}
	return line;
}

void ReleaseBuffers()
{
	if (DiffBuffer != nullptr) {
		rtl::FreeMem(DiffBuffer, ReadBufferSize);
		DiffBuffer = nullptr;
	}
	if (ListBuffer != nullptr) {
		rtl::FreeMem(ListBuffer, ReadBufferSize);
		ListBuffer = nullptr;
	}
}

// Writes LineBuffer and a CR LF to the new edition with one write; a short write (a full
// disk) leaves error 101 pending.
void WriteLine()
{
	uint8_t bytes[String255::capacity + 2];
	const std::size_t length = LineBuffer.size();
	for (std::size_t i = 0; i < length; ++i) {
		bytes[i] = LineBuffer.At(i + 1);
	}
	bytes[length] = 0x0D;
	bytes[length + 1] = 0x0A;
	rtl::BlockWrite(OutputFile, bytes, static_cast<uint32_t>(length + 2));
}

// Hands LineBuffer and a CR LF to the dry run's observer.
void ObserveLine(char command)
{
	uint8_t bytes[String255::capacity + 2];
	const std::size_t length = LineBuffer.size();
	for (std::size_t i = 0; i < length; ++i) {
		bytes[i] = LineBuffer.At(i + 1);
	}
	bytes[length] = 0x0D;
	bytes[length + 1] = 0x0A;
	ObserveCommandLines(command, bytes, length + 2);
}

// One command: count times add a nodediff line, copy a nodelist line or drop one. False
// when a step failed: an I/O error, or the file to read from ended before the count was
// reached (a cut-off or corrupt nodediff, or one made for another edition).
bool ExecuteCommand(char command, int32_t count)
{
	for (int32_t done = 0; done < count; ++done) {
		rtl::TextFile &source = command == 'A' ? DiffText : ListText;
		if (rtl::Eof(source)) {
			rtl::TakeIoError();
			return false;
		}
		if (command == 'A') {
			NodesAdded = static_cast<int16_t>(NodesAdded + 1);
		} else if (command == 'D') {
			NodesAdded = static_cast<int16_t>(NodesAdded - 1);
		}
		rtl::ReadLn(source, LineBuffer);
		if (ObserveCommandLines != nullptr) {
			ObserveLine(command);
		} else if (command != 'D') {
			WriteLine();
		}
		if (rtl::TakeIoError() != 0) {
			return false;
		}
	}
	return true;
}

// Closes the three files and removes the partial new edition.
void AbandonOutput(IoPolicy policy)
{
	rtl::Close(DiffText);
	AfterStep(policy);
	rtl::Close(ListText);
	AfterStep(policy);
	if (ObserveCommandLines == nullptr) {
		rtl::Close(OutputFile);
		AfterStep(policy);
		rtl::Erase(OutputFile);
		AfterStep(policy);
	}
	ReleaseBuffers();
}

} // namespace

void MakeOutputName(String255 diff_name, String255 list_name)
{
	OutputName = NameWithoutExt(list_name) + "." + ExtensionOf(diff_name);
}

bool CheckSequence(String255 diff_name, String255 list_name, IoPolicy policy)
{
	const String255 diff_line = FirstLine(diff_name, policy);
	const String255 list_line = FirstLine(list_name, policy);
	return diff_line == list_line;
}

bool OutputOverwritesInput(const String255 &diff_name, const String255 &list_name)
{
	const String255 output = UpperCase(OutputName);
	return output == UpperCase(diff_name) || output == UpperCase(list_name) ||
	       dos::SameFile(OutputName.view(), diff_name.view()) ||
	       dos::SameFile(OutputName.view(), list_name.view());
}

ApplyOutcome ApplyCommands(String255 diff_name, String255 list_name, IoPolicy policy)
{
	DiffBuffer = static_cast<uint8_t *>(rtl::GetMem(ReadBufferSize));
	ListBuffer = static_cast<uint8_t *>(rtl::GetMem(ReadBufferSize));
	if (DiffBuffer == nullptr || ListBuffer == nullptr) {
		ReleaseBuffers();
		return ApplyOutcome::NoMemory;
	}
	NodesAdded = 0;

	rtl::Assign(DiffText, diff_name.view());
	rtl::Assign(ListText, list_name.view());
	rtl::Assign(OutputFile, OutputName.view());
	rtl::SetTextBuf(DiffText, DiffBuffer, ReadBufferSize);
	rtl::SetTextBuf(ListText, ListBuffer, ReadBufferSize);
	rtl::Reset(DiffText);
	AfterStep(policy);
	rtl::Reset(ListText);
	AfterStep(policy);
	// With an input that could not be opened the loop's first end-of-file test stops the
	// program; no empty new edition is created to be left behind.
	if (rtl::PendingIoError() == 0 && ObserveCommandLines == nullptr) {
		rtl::Rewrite(OutputFile, 1);
	}
	AfterStep(policy);

	for (;;) {
		rtl::ReadLn(DiffText, LineBuffer);
		AfterStep(policy);
		const char command = LineBuffer.empty() ? '\0' : LineBuffer[0];
		if (command == 'A' || command == 'C' || command == 'D') {
			const int32_t count = TextToNumber(String255(LineBuffer.view().substr(1)));
			if (!ExecuteCommand(command, count)) {
				AbandonOutput(policy);
				return ApplyOutcome::Failed;
			}
		}
		const bool at_end = rtl::Eof(DiffText);
		rtl::CheckIo();
		if (at_end) {
			break;
		}
	}

	rtl::Close(DiffText);
	rtl::CheckIo();
	rtl::Close(ListText);
	rtl::CheckIo();
	if (ObserveCommandLines == nullptr) {
		rtl::Close(OutputFile);
		rtl::CheckIo();
	}
	ReleaseBuffers();
	return ApplyOutcome::Done;
}
