// Catching up: from the newest edition of a directory that verifies, the nodediffs that
// follow one another by their first lines are applied in turn. Each is first applied with
// nothing written and its result verified; only then is the new edition written, as
// korvel writes it, and checked again as it stands on disk.
#include "apply/applier.h"
#include "apply/chain.h"
#include "apply/first_line.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"
#include "tools/check/check_exit.h"
#include "tools/check/dry_run.h"
#include "tools/check/program.h"
#include "tools/check/read_file.h"
#include "tools/check/report.h"

#include <string>

namespace
{

ChainFiles Files;

// The first line of the new edition, as the check of the dry run saw it.
String255 NewFirstLine()
{
	std::size_t n = NewEditionCheck.header_length;
	if (n > 0 && NewEditionCheck.header[n - 1] == '\r') {
		--n;
	}
	return String255(
	    std::string_view(reinterpret_cast<const char *>(NewEditionCheck.header), n));
}

// The nodediff that follows the edition with this first line, marked used: its index; -1
// at the chain's end; -2 when two follow it, which is said.
int NextDiff(const String255 &first_line, const String255 &list)
{
	int other = -1;
	const int next = FindNextDiff(Files, first_line, other);
	if (next >= 0 && other >= 0) {
		SayError("  " + Files.diffs[next].name.str() + " and " +
		         Files.diffs[other].name.str() + " both follow " + FileNameOf(list).str() +
		         ": stopped.");
		return -2;
	}
	if (next >= 0) {
		Files.diffs[next].used = true;
	}
	return next;
}

// The newest edition that verifies, its index; -1 when none does.
int StartingEdition(const String255 &dir)
{
	static EditionCheck check;
	for (std::size_t i = 0; i < Files.edition_count; ++i) {
		const ChainFile &e = Files.editions[i];
		const uint16_t error = CheckEditionFile(InDirectory(dir, e.name), check);
		if (error == 0 && VerdictOf(check) == EditionVerdict::Verified) {
			return static_cast<int>(i);
		}
		SayError("  " + e.name.str() +
		         (error != 0 ? " cannot be read." : " does not verify.") + " Passed over.");
	}
	return -1;
}

// Where a walk along the chain stands: the edition reached, its first line (empty when it
// cannot be told) and the number of nodediffs that led to it.
struct ChainPlace {
	String255 list;
	String255 first_line;
	int steps = 0;
};

// How a step ended: on to the nodediff that follows, at the last nodediff that can be told,
// or stopped with an exit code.
enum class StepEnd { Next, Last, Stopped };

// One step: the nodediff at diff_path taken to the edition place.list. It names the new
// edition in new_list, sets place.first_line to the new edition's first line, and on a stop
// gives its exit code in code.
using ChainStep = StepEnd (*)(const ChainFile &diff, const String255 &diff_path, ChainPlace &place,
                              String255 &new_list, int &code);

// The walk both ways of catching up share: from the starting edition, each nodediff that
// follows is handed to step in turn. False when a step or a fork in the chain stopped it,
// with the exit code in code; true at the chain's end, place at the newest edition reached.
bool WalkChain(const String255 &dir, int start, ChainStep step, ChainPlace &place, int &code)
{
	place.list = InDirectory(dir, Files.editions[start].name);
	place.first_line = Files.editions[start].first_line;
	place.steps = 0;
	for (;;) {
		const int next = NextDiff(place.first_line, place.list);
		if (next == -2) {
			code = CheckMalformed;
			return false;
		}
		if (next < 0) {
			return true;
		}
		const ChainFile &diff = Files.diffs[next];
		String255 new_list;
		const StepEnd end = step(diff, InDirectory(dir, diff.name), place, new_list, code);
		if (end == StepEnd::Stopped) {
			return false;
		}
		place.list = new_list;
		++place.steps;
		if (end == StepEnd::Last) {
			return true;
		}
	}
}

// Ends the "Applying ..." line of a step that failed.
void SayStepFailed()
{
	if (!Quiet) {
		crt::WriteLn("Error!");
	}
}

// A step may neither replace a file nor lead back in time: false, with a line naming the
// step and the exit code in code, when its new edition's name is taken already or its first
// line (when it can be told) is dated no later than that of the edition it builds on. With
// applying, the step's "Applying ..." line is ended first.
bool StepMayWrite(const ChainFile &diff, const ChainPlace &place, const String255 &new_list,
                  const String255 &new_first_line, bool applying, int &code)
{
	const std::string stopped = "  Stopped at " + diff.name.str() + ": ";
	const bool taken = dos::GetAttributes(new_list.view()).ok();
	const bool earlier =
	    !new_first_line.empty() && !place.first_line.empty() &&
	    LeadsBack(AgeOfFirstLine(place.first_line, 0), AgeOfFirstLine(new_first_line, 0));
	if ((taken || earlier) && applying) {
		SayStepFailed();
	}
	if (taken) {
		SayError(stopped + FileNameOf(new_list).str() +
		         " exists already and is never replaced.");
		code = CheckCannotWrite;
		return false;
	}
	if (earlier) {
		SayError(stopped + FileNameOf(new_list).str() + " would be dated no later than " +
		         FileNameOf(place.list).str() + ".");
		code = CheckMalformed;
		return false;
	}
	return true;
}

// A step of the dry run: the first nodediff is tried in full against its edition on disk;
// the ones after it are only named, their new first lines told from their first commands.
StepEnd ListStep(const ChainFile &diff, const String255 &diff_path, ChainPlace &place,
                 String255 &new_list, int &code)
{
	const OutputNameCheck name = MakeOutputName(diff_path, place.list);
	if (name != OutputNameCheck::Usable) {
		SayError(NameReason(name));
		code = CheckMalformed;
		return StepEnd::Stopped;
	}
	std::string line = "  " + diff.name.str() + ": " + FileNameOf(place.list).str() + " -> " +
	                   FileNameOf(OutputName).str();
	new_list = OutputName;
	if (place.steps == 0) {
		const ApplyOutcome outcome = DryRunApply(diff_path, place.list);
		if (outcome != ApplyOutcome::Done) {
			SayError(line + ": does not apply, possible corrupt nodediff.");
			code = CheckMalformed;
			return StepEnd::Stopped;
		}
		if (VerdictOf(NewEditionCheck) != EditionVerdict::Verified) {
			Say(line);
			code = ReportEdition(FileNameOf(new_list).view(), NewEditionCheck, true);
			return StepEnd::Stopped;
		}
		line += ", applies and verifies";
	}
	const String255 first_line =
	    place.steps == 0 ? NewFirstLine() : FirstLineGivenBy(diff_path, place.first_line);
	if (!StepMayWrite(diff, place, new_list, first_line, false, code)) {
		return StepEnd::Stopped;
	}
	place.first_line = first_line;
	Say(line);
	if (place.first_line.empty()) {
		Say("  The chain beyond " + diff.name.str() +
		    " cannot be told without applying it.");
		return StepEnd::Last;
	}
	return StepEnd::Next;
}

// The written edition, read back from disk; removed when it is not what the dry run saw.
bool WrittenEditionHolds(const String255 &name)
{
	static EditionCheck check;
	const uint16_t error = CheckEditionFile(name, check);
	if (error == 0 && VerdictOf(check) == EditionVerdict::Verified &&
	    check.crc == NewEditionCheck.crc) {
		return true;
	}
	rtl::File f;
	rtl::Assign(f, name.view());
	rtl::Erase(f);
	rtl::TakeIoError();
	return false;
}

// A step of catching up: the nodediff is applied with nothing written and its result
// verified, then the new edition is written and verified again as it stands on disk.
StepEnd ApplyStep(const ChainFile &diff, const String255 &diff_path, ChainPlace &place,
                  String255 &new_list, int &code)
{
	const String255 &list = place.list;
	const std::string step = diff.name.str() + " to " + FileNameOf(list).str();
	if (!Quiet) {
		crt::Write("Applying " + step + "... ");
	}
	code = CheckMalformed;
	const OutputNameCheck name = MakeOutputName(diff_path, list);
	if (name != OutputNameCheck::Usable) {
		SayStepFailed();
		SayError(NameReason(name));
		return StepEnd::Stopped;
	}
	const ApplyOutcome tried = DryRunApply(diff_path, list);
	new_list = OutputName;
	if (tried != ApplyOutcome::Done) {
		SayStepFailed();
		SayError("  Stopped at " + diff.name.str() + ": it does not apply to " +
		         FileNameOf(list).str() + ", possible corrupt nodediff.");
		return StepEnd::Stopped;
	}
	if (VerdictOf(NewEditionCheck) != EditionVerdict::Verified) {
		SayStepFailed();
		code = ReportEdition(FileNameOf(new_list).view(), NewEditionCheck, true);
		SayError("  Stopped at " + diff.name.str() + ": its result does not verify.");
		return StepEnd::Stopped;
	}
	if (OutputOverwritesInput(diff_path, list)) {
		SayStepFailed();
		SayError("  Stopped at " + diff.name.str() + ": " + FileNameOf(new_list).str() +
		         " would overwrite an input file.");
		return StepEnd::Stopped;
	}
	if (!StepMayWrite(diff, place, new_list, NewFirstLine(), true, code)) {
		return StepEnd::Stopped;
	}
	const ApplyOutcome written = ApplyCommands(diff_path, list, IoPolicy::Stop);
	if (written != ApplyOutcome::Done || !WrittenEditionHolds(new_list)) {
		SayStepFailed();
		SayError(written == ApplyOutcome::Done ? "  " + FileNameOf(new_list).str() +
		                                             " as written does not verify: removed."
		                                       : CannotWriteReason());
		SayError("  Stopped at " + diff.name.str() + ".");
		code = CheckCannotWrite;
		return StepEnd::Stopped;
	}
	Say("Done!");
	Say("  " + FileNameOf(new_list).str() +
	    " verified. Nodes added: " + std::to_string(Changes.nodes_added) +
	    ", removed: " + std::to_string(Changes.nodes_removed) +
	    ", changed: " + std::to_string(Changes.nodes_changed));
	place.first_line = NewFirstLine();
	return StepEnd::Next;
}

// What the walk came to: nothing to do, or how many nodediffs lead to which edition.
std::string ChainSummary(const ChainPlace &place, bool dry_run)
{
	const std::string list = FileNameOf(place.list).str();
	if (place.steps == 0) {
		return list + " is up to date.";
	}
	const std::string count =
	    std::to_string(place.steps) + " nodediff" + (place.steps == 1 ? "" : "s");
	return dry_run ? count + " would be applied; " + list + " would be the newest edition."
	               : "Caught up: " + count + " applied, " + list + " is the newest edition.";
}

// Names the directory's packed nodediffs (NODEDIFF.Z46), which only korvel -AUTO can
// unpack; their count.
int SayPacked(const String255 &dir)
{
	int packed = 0;
	dos::SearchRecord r;
	for (dos::Error e =
	         dos::FindFirst(InDirectory(dir, "NODEDIFF.*").view(), dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		const String255 name = r.Name();
		if (HasArchiveName(name)) {
			Say("  " + name.str() + " is packed: korvel -AUTO unpacks it");
			++packed;
		}
	}
	return packed;
}

// The nodediff of the directory that follows the earliest edition later than the one the
// chain reached, the first edition missing; -1 when there is no such gap.
int FirstGap(const ChainPlace &place)
{
	const int32_t reached = AgeOfFirstLine(place.first_line, -1);
	if (place.first_line.empty() || !IsDatedAge(reached)) {
		return -1;
	}
	int gap = -1;
	for (std::size_t i = 0; i < Files.diff_count; ++i) {
		const ChainFile &d = Files.diffs[i];
		if (!d.used && d.age > reached && (gap < 0 || d.age < Files.diffs[gap].age)) {
			gap = static_cast<int>(i);
		}
	}
	return gap;
}

} // namespace

int CatchUp(const String255 &dir, bool dry_run)
{
	const uint16_t error = ReadChainFiles(dir, Files);
	if (error != 0) {
		SayError("  Directory " + dir.str() + " not found!");
		return CheckNotFound;
	}
	if (Files.more) {
		SayError("  More than " + std::to_string(MaxChainFiles) +
		         " numbered files of a kind: the rest are passed over.");
	}
	const int start = StartingEdition(dir);
	if (start < 0) {
		SayError("  No edition in " + dir.str() + " verifies: nothing to catch up from.");
		return CheckNotFound;
	}
	Say("Catching up from " + Files.editions[start].name.str() +
	    (dry_run ? " (dry run):" : ":"));
	ChainPlace place;
	int code = CheckPassed;
	if (!WalkChain(dir, start, dry_run ? ListStep : ApplyStep, place, code)) {
		return code;
	}
	// Packed nodediffs may hold the next ones, and a gap leaves newer ones out: the list
	// is then not said to be up to date.
	const int packed = SayPacked(dir);
	const int gap = FirstGap(place);
	if (place.steps > 0 || (packed == 0 && gap < 0)) {
		Say(ChainSummary(place, dry_run));
	}
	if (gap < 0) {
		return CheckPassed;
	}
	SayError("  " + NeedsText(Files.diffs[gap].name, Files.diffs[gap].first_line) +
	         "; the chain here ends at " + FileNameOf(place.list).str() + ".");
	return CheckOutOfSequence;
}
