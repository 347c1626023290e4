// The engine shared by both variants: the new edition's name, the sequence check and the
// command loop.
#include "apply/applier.h"

#include "apply/edition.h"
#include "apply/first_line.h"
#include "apply/observe.h"
#include "apply/verify.h"
#include "apply/whole_file.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"

#include <cstdio>

String255 OutputName;
int16_t NodesAdded = 0;
String255 LineBuffer;
rtl::TextFile DiffText;
rtl::TextFile ListText;
uint8_t *DiffBuffer = nullptr;
uint8_t *ListBuffer = nullptr;
ChecksumVerdict EditionChecksum = ChecksumVerdict::NoChecksum;
String255 NewerFirstLine;
String255 RefusedFirstLine;
String255 CutLineFile;
uint32_t CutLineNumber = 0;
uint32_t CutLineLength = 0;
CommandLinesObserver ObserveCommandLines = nullptr;
CommandLinesObserver WatchCommandLines = nullptr;

namespace
{

void AfterStep(IoPolicy policy, rtl::Place where = rtl::Place::Here())
{
	if (policy == IoPolicy::Stop) {
		rtl::CheckIo(where);
	}
}

// Where the command loop stops the program on a pending error: with IoPolicy::Fail true
// instead, the application then failing.
bool FailsHere(IoPolicy policy, rtl::Place where = rtl::Place::Here())
{
	if (policy == IoPolicy::Fail) {
		return rtl::PendingIoError() != 0;
	}
	rtl::CheckIo(where);
	return false;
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

// Adds count to NodesAdded, wrapping at the 16-bit limits.
void CountNodes(uint32_t count, bool added)
{
	const auto now = static_cast<uint16_t>(NodesAdded);
	const auto step = static_cast<uint16_t>(count);
	NodesAdded = static_cast<int16_t>(added ? now + step : now - step);
}

// The command whose lines the observer is being handed.
char ObservedCommand = '\0';

void ObserveRun(const uint8_t *bytes, std::size_t count)
{
	ObserveCommandLines(ObservedCommand, bytes, count);
}

void WatchRun(const uint8_t *bytes, std::size_t count)
{
	if (ObservedCommand != 'D') {
		PutEdition(bytes, count);
	}
	WatchCommandLines(ObservedCommand, bytes, count);
}

// Where the lines of the old edition go on to after they are summed (none for D).
rtl::LineSink ListLinesTo = nullptr;

// The old edition's runs that follow each other in its read buffer, summed together when
// the next run does not follow on or the buffer is about to be read into again: a few
// long stretches fold faster than many runs of a few lines.
const uint8_t *PendingRun = nullptr;
std::size_t PendingRunBytes = 0;

void SumPendingRun()
{
	if (PendingRunBytes > 0) {
		FeedEditionSum(OldEditionSum, PendingRun, PendingRunBytes);
	}
	PendingRunBytes = 0;
}

void SumListRun(const uint8_t *bytes, std::size_t count)
{
	const bool in_buffer = bytes >= ListBuffer && bytes < ListBuffer + ReadBufferSize;
	if (in_buffer && PendingRunBytes > 0 && bytes == PendingRun + PendingRunBytes) {
		PendingRunBytes += count;
	} else {
		SumPendingRun();
		if (in_buffer) {
			PendingRun = bytes;
			PendingRunBytes = count;
		} else {
			// A line the run could not take, read by the line rules outside the buffer.
			FeedEditionSum(OldEditionSum, bytes, count);
		}
	}
	if (ListLinesTo != nullptr) {
		ListLinesTo(bytes, count);
	}
}

// One command: count times add a nodediff line, copy a nodelist line or drop one; the
// lines go to the new edition in runs. False when a step failed: an I/O error (taken), or
// the file to read from ended before the count was reached (a cut-off or corrupt
// nodediff, or one made for another edition).
bool ExecuteCommand(char command, int32_t count)
{
	if (count <= 0) {
		return true;
	}
	rtl::TextFile &source = command == 'A' ? DiffText : ListText;
	rtl::LineSink sink = command == 'D' ? nullptr : &PutEdition;
	if (ObserveCommandLines != nullptr) {
		ObservedCommand = command;
		sink = &ObserveRun;
	} else if (WatchCommandLines != nullptr) {
		ObservedCommand = command;
		sink = &WatchRun;
	}
	// Every line read from the old edition is summed, to tell a damaged old edition.
	if (command != 'A') {
		ListLinesTo = sink;
		sink = &SumListRun;
	}
	const auto wanted = static_cast<uint32_t>(count);
	const uint32_t done = rtl::CopyLines(source, wanted, sink);
	if (command != 'C') {
		CountNodes(done, command == 'A');
	}
	return rtl::TakeIoError() == 0 && done == wanted && EditionError == 0;
}

// Closes the inputs and removes the partial new edition.
void AbandonOutput(IoPolicy policy)
{
	rtl::Close(DiffText);
	AfterStep(policy);
	rtl::Close(ListText);
	AfterStep(policy);
	AbandonEdition();
	AfterStep(policy);
	ReleaseBuffers();
}

// Looks for a line the line rules cut, the nodediff's first: the likely cause of a
// checksum that does not hold.
void FindCutLine(const String255 &diff_name, const String255 &list_name)
{
	CutLineFile = String255();
	for (const String255 &name : {diff_name, list_name}) {
		if (FirstLongLine(name, CutLineNumber, CutLineLength)) {
			CutLineFile = name;
			return;
		}
	}
}

bool IsThreeDigits(const String255 &text)
{
	return text.size() == 3 && text.view().find_first_not_of("0123456789") == std::string_view::npos;
}

// The day number the first line the nodediff gives its edition states, as three digits;
// empty when it states none or cannot be told. A nodediff that cannot be read keeps the
// number its name gives: opening it fails next, with its own error.
String255 DayNumberGiven(const String255 &diff_name, const String255 &number)
{
	// An error left pending by the step before is not taken here: it stays for its check.
	if (rtl::PendingIoError() != 0) {
		return number;
	}
	const String255 first_line = ReadFirstLine(diff_name);
	if (first_line.empty()) {
		return number;
	}
	const int32_t day = DayOfFirstLine(FirstLineGivenBy(diff_name, first_line).view());
	if (day < 0 || day > 999) {
		return String255();
	}
	char text[4];
	std::snprintf(text, sizeof text, "%03d", static_cast<int>(day));
	return String255(text);
}

} // namespace

OutputNameCheck MakeOutputName(String255 diff_name, String255 list_name)
{
	OutputName = String255();
	const std::size_t list_file = FileNamePos(list_name);
	const String255 directory(list_name.view().substr(0, list_file - 1));
	const String255 base = NameWithoutExt(String255(list_name.view().substr(list_file - 1)));
	String255 number =
	    ExtensionOf(String255(diff_name.view().substr(FileNamePos(diff_name) - 1)));
	if (base.empty()) {
		return OutputNameCheck::EmptyBase;
	}
	// Othernets name their nodediffs otherwise (tqwnet.d39, FSXDIFF.A39): the edition's own
	// first line tells its number then.
	if (!IsThreeDigits(number)) {
		number = DayNumberGiven(diff_name, number);
		if (number.empty()) {
			return OutputNameCheck::NoDayNumber;
		}
	}
	// The temporary file beside it takes a three-character extension: it must fit too.
	const std::size_t extension = number.size() > 3 ? number.size() : 3;
	if (directory.size() + base.size() + 1 + extension > String255::capacity) {
		return OutputNameCheck::TooLong;
	}
	OutputName = directory + base + "." + number;
	return OutputNameCheck::Usable;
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
	EditionError = 0;
	EditionChecksum = ChecksumVerdict::NoChecksum;
	BeginEditionSum(OldEditionSum);
	PendingRunBytes = 0;

	rtl::Assign(DiffText, diff_name.view());
	rtl::Assign(ListText, list_name.view());
	rtl::SetTextBuf(DiffText, DiffBuffer, ReadBufferSize);
	rtl::SetTextBuf(ListText, ListBuffer, ReadBufferSize);
	ListText.before_refill = &SumPendingRun;
	rtl::Reset(DiffText);
	AfterStep(policy);
	rtl::Reset(ListText);
	AfterStep(policy);
	// With an input that could not be opened the loop's first end-of-file test stops the
	// program; no new edition is begun.
	if (rtl::PendingIoError() == 0) {
		switch (BeginEdition(OutputName)) {
		case EditionStart::Started:
			// Made from both: readable by no one either of them keeps out.
			LimitEditionReaders(diff_name);
			LimitEditionReaders(list_name);
			break;
		case EditionStart::NoMemory:
			rtl::Close(DiffText);
			rtl::Close(ListText);
			ReleaseBuffers();
			return ApplyOutcome::NoMemory;
		case EditionStart::NotCreated:
			// The edition's directory takes no new file: a failure of the output.
			rtl::TakeIoError();
			AbandonOutput(policy);
			return ApplyOutcome::Failed;
		case EditionStart::Refused:
			AbandonEdition();
			break;
		}
	}
	AfterStep(policy);
	if (policy == IoPolicy::Fail && rtl::PendingIoError() != 0) {
		AbandonOutput(policy);
		return ApplyOutcome::Failed;
	}

	for (;;) {
		rtl::ReadLn(DiffText, LineBuffer);
		AfterStep(policy);
		const char command = LineBuffer.empty() ? '\0' : LineBuffer[0];
		if (command == 'A' || command == 'C' || command == 'D') {
			const int32_t count = TextToNumber(LineBuffer.view().substr(1));
			if (!ExecuteCommand(command, count)) {
				AbandonOutput(policy);
				return ApplyOutcome::Failed;
			}
		}
		const bool at_end = rtl::Eof(DiffText);
		if (FailsHere(policy)) {
			AbandonOutput(policy);
			return ApplyOutcome::Failed;
		}
		if (at_end) {
			break;
		}
	}
	// Every real update uses its old edition to the end: lines that no command reached
	// mean a nodediff that stops short (cut off, a count that cannot be read).
	const bool list_used_up = rtl::Eof(ListText);
	SumPendingRun();
	if (FailsHere(policy) || !list_used_up) {
		AbandonOutput(policy);
		return ApplyOutcome::Failed;
	}

	// The last flush, the close and the rename belong to the loop: a full disk at the very
	// last bytes is a failed application too. Between the flush and the rename the new
	// edition is judged against its own checksum; a dry run only records the verdict.
	if (!FlushEdition()) {
		rtl::TakeIoError();
		AbandonOutput(policy);
		return ApplyOutcome::Failed;
	}
	EditionChecksum = JudgeChecksums();
	if (EditionMode == EditionTarget::File && ChecksumRefuses(EditionChecksum)) {
		AbandonOutput(policy);
		FindCutLine(diff_name, list_name);
		return ApplyOutcome::WrongChecksum;
	}
	// Nothing older ever replaces a newer edition: last year's nodediff of the same number,
	// say.
	RefusedFirstLine = NewEditionSum.first_line;
	if (EditionMode == EditionTarget::File &&
	    NewerEditionAt(OutputName, RefusedFirstLine, NewerFirstLine)) {
		AbandonOutput(policy);
		return ApplyOutcome::ReplacesNewer;
	}
	if (!FinishEdition(OutputName)) {
		rtl::TakeIoError();
		AbandonOutput(policy);
		return ApplyOutcome::Failed;
	}
	// The edition is complete; with IoPolicy::Fail a failed close is left for the caller.
	rtl::Close(DiffText);
	FailsHere(policy);
	rtl::Close(ListText);
	FailsHere(policy);
	ReleaseBuffers();
	return ApplyOutcome::Done;
}
