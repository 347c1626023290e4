// The two variants of the applier: ApplyDiffAndExit for the command line and ApplyDiff for
// the automatic mode. They differ in the order of their steps, their messages and how they
// treat I/O failures outside the commands.
#include "apply/applier.h"
#include "apply/change_log.h"
#include "apply/edition.h"
#include "apply/exit_codes.h"
#include "apply/first_line.h"
#include "apply/run_files.h"
#include "apply/verify.h"
#include "apply/whole_file.h"
#include "fileutil/strings.h"
#include "platform/base/ascii.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "runlog/runlog.h"
#include "runlog/write_fault.h"

#include <algorithm>
#include <string>

ApplyFault LastApplyFault = ApplyFault::None;

namespace
{

// "Applying NODEDIFF.341 to NODELIST.334... ", shown at once, the line left open.
void WriteApplyingLine(const String255 &diff_name, const String255 &list_name)
{
	const String255 line =
	    "Applying " + FileNameOf(diff_name) + " to " + FileNameOf(list_name) + "... ";
	crt::Write(line.view());
	crt::Flush();
}

// Completes the open line with "Error!", shows the reason in red and ends the program.
[[noreturn]] void FailAndExit(const std::string &reason, int exit_code)
{
	// A break held back while the edition was written ends the program here.
	crt::ReleaseBreak();
	LogLine(LogMark::Failure, reason);
	crt::WriteLn("Error!");
	crt::WriteLn();
	crt::TextColor(crt::LightRed);
	crt::WriteLn(reason);
	crt::WriteLn();
	crt::TextColor(crt::LightGray);
	rtl::Halt(exit_code);
}

// After "Done!": the line of an edition kept unverified (grey, no checksum stated) or kept
// with a mismatch that verification only warns of (light red); nothing for a verified one.
void WriteKeptChecksumLine(const String255 &list_name, bool blank_after)
{
	if (EditionChecksum == ChecksumVerdict::Verified) {
		return;
	}
	const bool warning = EditionChecksum != ChecksumVerdict::NoChecksum;
	if (warning) {
		crt::TextColor(crt::LightRed);
		crt::NextLineIsWarning();
	}
	crt::WriteLn(EditionChecksumReason(list_name));
	if (blank_after) {
		crt::WriteLn();
	}
	crt::TextColor(crt::LightGray);
}

} // namespace

void NotFoundAndExit(const char *what, const String255 &name)
{
	LogLine(LogMark::Failure, std::string(what) + name.str() + " not found");
	crt::TextColor(crt::LightRed);
	crt::WriteLn(std::string(what) + name.str() + " not found!");
	crt::WriteLn();
	crt::TextColor(crt::LightGray);
	rtl::Halt(ExitNotFound);
}

// Why the new edition could not be written, from the error its output met.
std::string CannotWriteReason()
{
	const WriteFault fault = WriteFaultOf(EditionError);
	if (fault == WriteFault::NoPermission) {
		return "  No permission to write the new NodeList file!";
	}
	if (fault != WriteFault::Other) {
		std::string words(WriteFaultWords(fault));
		words[0] = platform::UpperAscii(words[0]);
		return "  " + words + " writing the new NodeList file!";
	}
	return "  The new NodeList file could not be written (DOS error " +
	       std::to_string(EditionError) + ")!";
}

const char *NameReason(OutputNameCheck check)
{
	switch (check) {
	case OutputNameCheck::EmptyBase:
		return "  New NodeList file name would have no base name!";
	case OutputNameCheck::NoDayNumber:
		return "  New NodeList file has no number: the nodediff's extension is not three "
		       "digits and its new first line states no day number!";
	case OutputNameCheck::TooLong:
	case OutputNameCheck::Usable:
		break;
	}
	return "  New NodeList file name would be longer than 255 characters!";
}

std::string EditionNeededLine(const String255 &diff_name, const String255 &list_name)
{
	if (rtl::PendingIoError() != 0) {
		return {};
	}
	const String255 diff_line = ReadFirstLine(diff_name);
	if (DayText(diff_line).empty()) {
		return {};
	}
	const std::string list_day = DayText(ReadFirstLine(list_name));
	// The same day: no edition is missing, the lines differ otherwise.
	if (list_day == DayText(diff_line)) {
		return {};
	}
	return "  " + NeedsText(diff_name, diff_line) +
	       (list_day.empty() ? std::string()
	                         : "; " + FileNameOf(list_name).str() + " is that of " + list_day) +
	       ".";
}

std::string EditionChecksumReason(const String255 &list_name)
{
	return ChecksumReason(EditionChecksum, FileNameOf(OutputName), FileNameOf(list_name));
}

std::string ApplyFaultReason(ApplyFault fault, const String255 &list_name)
{
	switch (fault) {
	case ApplyFault::EmptyBase:
		return NameReason(OutputNameCheck::EmptyBase);
	case ApplyFault::NameTooLong:
		return NameReason(OutputNameCheck::TooLong);
	case ApplyFault::NoDayNumber:
		return NameReason(OutputNameCheck::NoDayNumber);
	case ApplyFault::OverwritesInput:
		return "  New NodeList file would overwrite an input file!";
	case ApplyFault::CannotWrite:
		return CannotWriteReason();
	case ApplyFault::WrongChecksum:
		if (!CutLineFile.empty()) {
			return "  Line " + std::to_string(CutLineNumber) + " of " +
			       FileNameOf(CutLineFile).str() + " has " +
			       std::to_string(CutLineLength) + " characters, more than " +
			       std::to_string(MaxLineChars) + ": cut to them, " +
			       FileNameOf(OutputName).str() + " would not carry its checksum.";
		}
		return EditionChecksumReason(list_name);
	case ApplyFault::ReplacesNewer:
		return NewerEditionText(OutputName, NewerFirstLine, "the new edition",
		                        RefusedFirstLine);
	case ApplyFault::Corrupt:
		return "  Error during nodediff application! Possible corrupt nodediff.";
	case ApplyFault::NoMemory:
		return "  Not enough memory to apply the nodediff!";
	case ApplyFault::None:
	case ApplyFault::NoTarget:
	case ApplyFault::OutOfSequence:
	case ApplyFault::Unreadable:
		break;
	}
	return {};
}

void ApplyDiffAndExit()
{
	if (!CheckSequence(DiffName, ListName, IoPolicy::LeavePending)) {
		LogLine(LogMark::Failure, "NodeDiff file " + DiffName.str() +
		                              " is out of sequence with NodeList file " +
		                              ListName.str() + "!");
		const std::string needed = EditionNeededLine(DiffName, ListName);
		crt::TextColor(crt::LightRed);
		crt::WriteLn("  NodeDiff file is out of sequence with NodeList file!");
		// A file with line feeds alone is read as one line: that is why, not the edition.
		bool bare_line_feeds = false;
		for (const String255 &name : {DiffName, ListName}) {
			if (rtl::PendingIoError() == 0 && HasBareLineFeeds(ReadFirstLine(name))) {
				const std::string line = BareLineFeedsText(name) + "!";
				LogLine(LogMark::Failure, line);
				crt::WriteLn(line);
				bare_line_feeds = true;
			}
		}
		if (!bare_line_feeds && !needed.empty()) {
			crt::WriteLn(needed);
		}
		crt::WriteLn();
		crt::TextColor(crt::LightGray);
		rtl::Halt(ExitOutOfSequence);
	}
	const OutputNameCheck name = MakeOutputName(DiffName, ListName);
	// A break from here on either stops the writing before the new edition takes its
	// name (and ends the program with 255), or comes too late to undo it: the run then
	// ends as it would have, exit 0.
	crt::HoldBreak();
	WriteApplyingLine(DiffName, ListName);
	if (name != OutputNameCheck::Usable) {
		FailAndExit(NameReason(name), ExitApplyFailed);
	}
	if (OutputOverwritesInput(DiffName, ListName)) {
		FailAndExit(ApplyFaultReason(ApplyFault::OverwritesInput, ListName),
		            ExitApplyFailed);
	}
	WatchChanges();
	const ApplyOutcome outcome = ApplyCommands(DiffName, ListName, IoPolicy::LeavePending);
	EndWatchingChanges();
	switch (outcome) {
	case ApplyOutcome::Done:
		break;
	case ApplyOutcome::Failed:
		if (EditionError != 0) {
			FailAndExit(ApplyFaultReason(ApplyFault::CannotWrite, ListName),
			            ExitCannotWrite);
		}
		FailAndExit(ApplyFaultReason(ApplyFault::Corrupt, ListName), ExitApplyFailed);
	case ApplyOutcome::NoMemory:
		FailAndExit(ApplyFaultReason(ApplyFault::NoMemory, ListName), ExitApplyFailed);
	case ApplyOutcome::WrongChecksum:
		FailAndExit(ApplyFaultReason(ApplyFault::WrongChecksum, ListName), ExitApplyFailed);
	case ApplyOutcome::ReplacesNewer:
		FailAndExit(ApplyFaultReason(ApplyFault::ReplacesNewer, ListName), ExitApplyFailed);
	}
	crt::WriteLn("Done!");
	crt::WriteLn();
	WriteKeptChecksumLine(ListName, true);
	crt::Write("Nodes added: ");
	crt::WriteNumber(NodesAdded);
	crt::WriteLn();
	crt::WriteLn();
	LogApplied(DiffName, ListName);
	rtl::Halt(ExitApplied);
}

namespace
{

// The automatic mode's application, each cause of a failure told apart; no I/O error is
// left pending.
ApplyFault TryApply(const String255 &diff_name, const String255 &list_name, OutputNameCheck name)
{
	if (diff_name.empty() || list_name.empty()) {
		return ApplyFault::NoTarget;
	}
	if (name != OutputNameCheck::Usable) {
		return name == OutputNameCheck::EmptyBase     ? ApplyFault::EmptyBase
		       : name == OutputNameCheck::NoDayNumber ? ApplyFault::NoDayNumber
		                                              : ApplyFault::NameTooLong;
	}
	const bool in_sequence = CheckSequence(diff_name, list_name, IoPolicy::Fail);
	if (rtl::TakeIoError() != 0) {
		return ApplyFault::Unreadable;
	}
	if (!in_sequence) {
		return ApplyFault::OutOfSequence;
	}
	if (OutputOverwritesInput(diff_name, list_name)) {
		return ApplyFault::OverwritesInput;
	}
	WatchChanges();
	const ApplyOutcome outcome = ApplyCommands(diff_name, list_name, IoPolicy::Fail);
	EndWatchingChanges();
	const bool read_failed = rtl::TakeIoError() != 0;
	switch (outcome) {
	case ApplyOutcome::Done:
		return ApplyFault::None;
	case ApplyOutcome::NoMemory:
		return ApplyFault::NoMemory;
	case ApplyOutcome::WrongChecksum:
		return ApplyFault::WrongChecksum;
	case ApplyOutcome::ReplacesNewer:
		return ApplyFault::ReplacesNewer;
	case ApplyOutcome::Failed:
		break;
	}
	return EditionError != 0 ? ApplyFault::CannotWrite
	       : read_failed     ? ApplyFault::Unreadable
	                         : ApplyFault::Corrupt;
}

} // namespace

bool ApplyDiff(String255 diff_name, String255 list_name)
{
	const OutputNameCheck name = MakeOutputName(diff_name, list_name);
	WriteApplyingLine(diff_name, list_name);
	rtl::CheckIo();
	// An empty name (no numbered nodelist was found for the target) is nothing to apply to;
	// it is never opened, so never read as the console. A file that cannot be read, or a
	// new edition that cannot be written, fails this application alone: the automatic run
	// goes on with its next file.
	LastApplyFault = TryApply(diff_name, list_name, name);
	if (LastApplyFault != ApplyFault::None) {
		crt::WriteLn("Error!");
		rtl::TakeIoError();
		return false;
	}
	crt::WriteLn("Done!");
	WriteKeptChecksumLine(list_name, false);
	crt::Write("Nodes added: ");
	crt::WriteNumber(NodesAdded);
	crt::WriteLn();
	rtl::CheckIo();
	LogApplied(diff_name, list_name);
	return true;
}
