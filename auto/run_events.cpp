/*
 * Puts the events of an automatic run on the screen, in the log and in the run report, and counts
 * them for the closing outcome. For an inbound file, SayFound counts it, the copy and unpacking
 * steps note why they failed in Cause or LateCause, and SayFileEnd prints the reason that won and
 * clears both for the next file. SayReason pairs a reason with LastErrorText, so the error line
 * has to be printed before it is called. SetAutoOutcome reads the counters and so belongs after
 * the files and processors have been reported.
 */
#include "auto/run_events.h"

#include "apply/first_line.h"
#include "apply/run_files.h"
#include "auto/archive.h"
#include "auto/reasons.h"
#include "auto/run_report.h"
#include "auto/unattended.h"
#include "fileutil/copy.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/host/child_output.h"
#include "runlog/lines.h"
#include "runlog/runlog.h"

#include <string>
#include <vector>

namespace
{

// The reason the current inbound file failed, the first one noted; empty when none.
std::string Cause;
// A later step's reason, used when no earlier one was noted.
std::string LateCause;
// Used files have no counter: SetAutoOutcome subtracts the next three from this one. A file may
// therefore be counted in at most one of them, or the unsigned difference comes out wrong.
uint32_t FilesFound = 0;
// Raised by SayReason alone, whether or not there is a reason to print.
uint32_t FilesKept = 0;
uint32_t FilesNotNeeded = 0;
uint32_t FilesWaiting = 0; // unpacked, but with no room left in the run: kept for the next
// Includes a processor that was not started because its directory is missing, so that failures
// never exceed runs.
uint32_t ProcessorsRun = 0;
uint32_t ProcessorsFailed = 0;

// The first text stays and later ones are dropped, because a later failure is often just the
// result of the first.
void Note(std::string &slot, const std::string &text)
{
	if (slot.empty()) {
		slot = text;
	}
}

std::string Plural(uint32_t n, const char *one, const char *many)
{
	return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The command as the screen names it: its program's file name and its arguments.
std::string ShownCommand(const String255 &command)
{
	const String255 program = CommandProgram(command);
	const std::string_view line = command.view();
	// The program is the first word, so its first occurrence is where the command starts.
	// C:\TOOLS\COMP.EXE /F becomes COMP.EXE /F, with the blank before the arguments kept.
	const std::size_t at = line.find(program.view());
	const std::string rest(at == std::string_view::npos ? std::string_view()
	                                                    : line.substr(at + program.size()));
	return FileNameOf(program).str() + rest;
}

// Why the latest copy failed on a file operation, after a colon; empty when none failed
// (the source could not be opened, or the copy never verified).
std::string CopyFailure()
{
	return CopyError == 0 ? std::string() : WriteFailure(CopyError);
}

// Under a processor's failure line: the last lines it wrote on its way to the screen,
// with a line before them when there were more.
void LogProcessorOutput()
{
	const platform::OutputTail &tail = platform::KeptChildOutput();
	const std::vector<std::string> lines = tail.Lines();
	// Leaves before gathering begins, so a silent processor adds nothing to the log.
	if (lines.empty()) {
		return;
	}
	GatherLogLines();
	// The heading is needed just when lines were dropped: with 20 kept of 57 seen it says "the
	// last 20 of the 57 lines it wrote:".
	if (tail.LinesSeen() > lines.size()) {
		LogLine(LogMark::Detail, "the last " + std::to_string(lines.size()) + " of the " +
		                             std::to_string(tail.LinesSeen()) + " lines it wrote:");
	}
	for (const std::string &line : lines) {
		LogLine(LogMark::Detail, "> " + line);
	}
	WriteGatheredLines();
}

} // namespace

namespace
{

// The checksum is read from the shared VerifiedCrc32 and not passed in, so call this before
// another copy can change it.
void LogCopiedToWork(const String255 &name, const String255 &dir)
{
	if (RunLogged()) {
		LogLine(LogMark::Detail, "copied " + name.str() + " to " + dir.str() + ", CRC-32 " +
		                             VerifiedCrc32.str() + " verified");
	}
}

// Finds the cause after the fact. The inbound file's read-only attribute is tested first, as it
// explains the failure best; then the DOS error in CopyError; with neither, the text blames the
// checksum.
void NoteCopyFailed(const String255 &name)
{
	const String255 path = InboundDir + "\\" + name;
	const dos::Result<uint8_t> attributes = dos::GetAttributes(path.view());
	if (attributes.ok() && (attributes.value & dos::attr::ReadOnly) != 0) {
		Note(Cause,
		     "  " + ShownPath(path) + " is read-only: it cannot be opened for the copy.");
	} else if (const std::string failure = CopyFailure(); !failure.empty()) {
		Note(Cause, "  The copy of " + name.str() + " into " + ShownPath(WorkDir) +
		                " could not be written" + failure + ".");
	} else {
		Note(Cause, "  The copy of " + name.str() + " into " + ShownPath(WorkDir) +
		                " never matched the CRC-32 of " + ShownPath(path) + ".");
	}
}

// Logs how the archiver ended and notes a cause when it did not end cleanly. It prints no error
// line itself; that is left to SayExtraction, and the cause waits for SayFileEnd.
void NoteExtraction(const String255 &name, const ShortString<3> &type, const ExtractRecord &record)
{
	// An empty type means a plain file. The record is not looked at in that case, so SayRecognised
	// can pass an empty one.
	if (type.empty()) {
		LogLine(LogMark::Detail, name.str() + " is no archive: used as it is");
		return;
	}
	const std::string utils =
	    ShownPath(CurrentDosDir().view().substr(0, 2) + String255(ArcUtilsDatName));
	const String255 program = CommandProgram(record.Command);
	switch (record.Result) {
	case Extraction::NoDefinition:
		Note(Cause, "  " + utils + " has no definition for " + type.str() +
		                ": add one (korvel-arcdat write " + type.str() + "=COMMAND).");
		return;
	case Extraction::DataFileUnreadable:
		Note(Cause, "  Looked for at " + utils + ".");
		return;
	case Extraction::Stopped:
		LogLine(LogMark::Warning, "archiver " + record.Command.str() +
		                              ": stopped, it ran longer than KORVEL_CHILD_TIMEOUT");
		Note(Cause, "  The archiver " + program.str() +
		                " ran longer than KORVEL_CHILD_TIMEOUT allows and was stopped.");
		return;
	// Done says that the archiver ran to an end, not that it succeeded; the status decides that
	// below.
	case Extraction::Done:
		break;
	}
	bool clean = false;
	const std::string end = ChildEnd(record.Status, clean);
	LogLine(clean ? LogMark::Detail : LogMark::Warning,
	        "archiver " + record.Command.str() + ": " + end);
	if (clean) {
		return;
	}
	// Asked before the exit code is interpreted, so a missing archiver is named as missing and not
	// by a status that tells nothing. If it is found, PKUNZIP with status 50 gets the disk-full
	// text, and with status 9 just "ended with exit code 9".
	if (!CommandProgramFound(record.Command)) {
		Note(Cause, "  The archiver could not be started: " + program.str() +
		                " was not found (the command was " + record.Command.str() + ").");
	} else if (ArchiverSaysDiskFull(record.Command, record.Status)) {
		Note(Cause, "  The archiver " + program.str() + " " + end + ": the disk of " +
		                ShownPath(WorkDir) + " is full (or a quota is reached).");
	} else {
		Note(Cause, "  The archiver " + program.str() + " " + end + ".");
	}
}

void NoteUnknownArchive(const String255 &name)
{
	Note(Cause, "  " + name.str() +
	                " is named as an archive, but its first bytes are those of no archive "
	                "type Korvel knows (RAR, ZIP, ARJ, LZH, ZOO, ARC, PAK).");
}

// Goes to LateCause because an archiver that failed has its own reason in Cause. After exit code 3
// and an empty work directory, the sysop is told of the exit code.
void NoteNothingUnpacked()
{
	Note(LateCause, "  The archiver left no file in " + ShownPath(WorkDir) + ".");
}

// The checksum is blamed only for a verified copy that met no DOS error; otherwise the text says
// the file was not written whole, with the error if there is one.
void NoteCopyOutFailed(const String255 &name, const String255 &destination, bool verified)
{
	const std::string failure = CopyFailure();
	Note(LateCause, verified && failure.empty()
	                    ? "  The copy of " + name.str() + " into " + ShownPath(destination) +
	                          " never matched its CRC-32."
	                    : "  The copy of " + name.str() + " to " + ShownPath(destination) +
	                          " could not be written whole" + failure + ".");
}

void LogCopiedOut(const String255 &name, const String255 &destination)
{
	LogLine(LogMark::Event, "copied " + name.str() + " to " + ShownPath(destination));
}

void SayFileReason()
{
	// SayReason receives a reference to one of the two slots, so they may be cleared only after it
	// returns.
	SayReason(Cause.empty() ? LateCause : Cause);
	Cause.clear();
	LateCause.clear();
}

} // namespace

void SayFound(const String255 &name)
{
	crt::WriteLn(("Found nodelist archive: " + name).view());
	++FilesFound;
	const String255 path = InboundDir + "\\" + name;
	dos::SearchRecord r;
	// The search is made for the size alone; if it fails, the log line goes out without it.
	const bool found = dos::FindFirst(path.view(), dos::FileSearchMask, r) == dos::Error::None;
	LogLine(LogMark::Event, "found " + name.str() + " in " + ShownPath(InboundDir) +
	                            (found ? ", " + std::to_string(r.Size()) + " bytes" : ""));
}

// Device names and links note no cause, as their error line says it all. For a copy that failed,
// the cause is noted here and printed later by SayFileEnd.
void SayCopyIn(const String255 &name, const String255 &dir, CopyIn copy)
{
	const String255 kept = " Kept in the inbound directory.";
	switch (copy) {
	case CopyIn::DeviceName:
		ErrorLine(
		    "  " + name +
		    " is named after a DOS device! Not opened, kept in the inbound directory.");
		return;
	case CopyIn::Link:
		ErrorLine("  " + name +
		          " is a symbolic link! Not followed, kept in the inbound directory.");
		return;
	case CopyIn::Failed:
		NoteCopyFailed(name);
		ErrorLine("  Copy of " + name + " failed!" + kept);
		return;
	case CopyIn::DirNotEntered:
		// The copy itself succeeded here, so it is logged as verified before the directory's
		// failure is said.
		LogCopiedToWork(name, dir);
		ErrorLine("  Work directory " + dir + " cannot be entered! " + name +
		          " kept in the inbound directory.");
		return;
	case CopyIn::Copied:
		break;
	}
	LogCopiedToWork(name, dir);
}

void SayRecognised(const String255 &name, const ShortString<3> &type, Recognition recognised)
{
	const String255 kept = " Kept in the inbound directory.";
	switch (recognised) {
	case Recognition::Unreadable:
		ErrorLine("  " + name + " cannot be read!" + kept);
		return;
	case Recognition::UnknownArchive:
		NoteUnknownArchive(name);
		ErrorLine("  " + name + " is no archive Korvel knows!" + kept);
		return;
	case Recognition::Known:
		break;
	}
	// A plain file goes to no archiver, so its "used as it is" line is written at this point.
	if (type.empty()) {
		NoteExtraction(name, type, ExtractRecord{});
	}
}

void SayExtraction(const String255 &name, const ShortString<3> &type, const ExtractRecord &record,
                   bool unpacked)
{
	// Noted even when files were unpacked: an archiver may fail and still leave usable files. The
	// cause then explains a later failure, or SayFileEnd forgets it if the file is used.
	NoteExtraction(name, type, record);
	if (unpacked) {
		return;
	}
	const String255 kept = " Kept in the inbound directory.";
	const String255 name_kept = " " + name + " kept in the inbound directory.";
	switch (record.Result) {
	case Extraction::Done:    // the archiver said its disk was full
	case Extraction::Stopped: // the archiver was said to be stopped
		ErrorLine("  " + name + " not used!" + kept);
		return;
	case Extraction::NoDefinition:
		ErrorLine("  No " + String255(type.view()) + " archiver in ARCUTILS.DAT!" +
		          name_kept);
		return;
	case Extraction::DataFileUnreadable:
		break;
	}
	ErrorLine("  ARCUTILS.DAT cannot be read!" + name_kept);
}

void SayCopiedOut(const String255 &inbound, const String255 &name, const String255 &destination,
                  bool into_nodelist, Disposal disposal)
{
	if (disposal != Disposal::Used) {
		// into_nodelist doubles as the verified flag, so the checksum wording can appear just for
		// copies into the nodelist directory.
		NoteCopyOutFailed(name, destination, into_nodelist);
		return;
	}
	LogCopiedOut(name, destination);
	if (into_nodelist) {
		ReportTakenWhole(inbound, destination);
	}
}

// Ends the account of one inbound file. Used drops the noted causes; the other results print their
// error line first and then reach SayFileReason, which counts the file as kept. Failed prints no
// line here, so the step that failed must have printed one already.
void SayFileEnd(const String255 &name, Disposal disposal, const String255 &named)
{
	switch (disposal) {
	case Disposal::Used:
		ForgetFileCauses();
		return;
	case Disposal::Failed:
		break;
	case Disposal::NotPlain:
		ErrorLine("  " + name +
		          " unpacked to no plain file! Kept in the inbound directory.");
		break;
	case Disposal::DeviceName:
		ErrorLine("  " + name + " unpacked to " + named +
		          ", the name of a DOS device! Not opened, kept in the inbound directory.");
		break;
	case Disposal::Nothing:
		// Noted before SayFileReason runs, and it shows only if the archiver left no cause of its
		// own.
		NoteNothingUnpacked();
		ErrorLine("  " + name + " not used! Kept in the inbound directory.");
		break;
	case Disposal::CopyFailed:
		ErrorLine("  Copy to " + named + " failed!");
		ErrorLine("  " + name + " not used! Kept in the inbound directory.");
		break;
	case Disposal::Refused:
		ErrorLine("  " + name + " not used! Kept in the inbound directory.");
		break;
	}
	SayFileReason();
}

void LogUnpacked(const String255 &archive, const String255 &unpacked)
{
	// A file that was no archive keeps its name, so equal names mean that nothing was unpacked.
	if (archive != unpacked) {
		LogLine(LogMark::Detail, "unpacked " + unpacked.str() + " from " + archive.str());
	}
}

void NoteFileRefused(const std::string &reason)
{
	// Assigned and not passed through Note: the refusal replaces a cause noted earlier, such as an
	// archiver's exit code, because it is what decided the file's fate.
	Cause = reason;
}

void LogDeleted(const String255 &path, const std::string &why)
{
	// The deletion itself is silent; a file that is still there (read-only, as a list
	// copied from a read-only medium is) is said, never logged as deleted.
	const dos::Result<uint8_t> left = dos::GetAttributes(path.view());
	if (!left.ok()) {
		LogLine(LogMark::Detail, "deleted " + ShownPath(path) + ": " + why);
		return;
	}
	const std::string cause =
	    (left.value & dos::attr::ReadOnly) != 0 ? "it is read-only" : "access denied";
	// Applies to the next line printed, so nothing may be printed between this call and the
	// ErrorLine.
	crt::NextLineIsWarning();
	ErrorLine("  " + ShownPath(path) + " could not be deleted: " + cause + "!");
	LogLine(LogMark::Warning,
	        "could not delete " + ShownPath(path) + " (" + why + "): " + cause);
}

// Call it once for a file that is kept, after its error line, since it raises the count. An empty
// reason still counts and reports the file but prints nothing more.
void SayReason(const std::string &reason)
{
	++FilesKept;
	// Comes before the reason is printed, so that the report gets the file's error line and not
	// the reason twice.
	ReportNotUsed(LastErrorText(), reason);
	if (!reason.empty()) {
		ErrorLine(reason);
	}
}

// Without this, a reason noted for a file that was used after all would be printed for the next
// file that fails, since Note keeps the first text.
void ForgetFileCauses()
{
	Cause.clear();
	LateCause.clear();
}

void SayChildStopped(const String255 &who)
{
	ErrorLine(("  " + who + " stopped after running " +
	           String255(std::to_string(ChildTimeoutSeconds())) + " seconds!")
	              .str());
}

// Takes one processor's result to the screen, log, report and counters. The status is read only
// when the processor was neither stopped nor without its directory, because those two ends are
// told by run.end.
void SayProcessorRun(const String255 &command, const String255 &dir, const ProcessorRun &run)
{
	if (run.end == ProcessorEnd::NoDirectory) {
		ErrorLine("  Processor directory " + dir + " not found! " +
		          FileNameOf(CommandProgram(command)) + " not run.");
		++ProcessorsRun;
		++ProcessorsFailed;
		ReportFailedProcessor(LastErrorText());
		return;
	}
	++ProcessorsRun;
	if (run.end == ProcessorEnd::Stopped) {
		SayChildStopped("Processor " + command);
		++ProcessorsFailed;
		ReportFailedProcessor(ShownCommand(command) +
		                      " was stopped: it ran longer than KORVEL_CHILD_TIMEOUT");
		LogLine(LogMark::Failure, "ran " + command.str() + " in " + ShownPath(dir) +
		                              ": stopped, it ran longer than KORVEL_CHILD_TIMEOUT");
		LogProcessorOutput();
		return;
	}
	bool clean = false;
	std::string end = ChildEnd(run.status, clean);
	const bool not_found = run.end == ProcessorEnd::NotFound;
	if (not_found) {
		// Added to the text from ChildEnd, so the screen, the report and the log all name the
		// missing program.
		end += ": " + CommandProgram(command).str() + " was not found";
	}
	const std::string line = ShownCommand(command) + " " + end;
	if (clean) {
		crt::WriteLn(line);
		LogLine(LogMark::Event,
		        "ran " + command.str() + " in " + ShownPath(dir) + ": " + end);
		return;
	}
	++ProcessorsFailed;
	ReportFailedProcessor(line);
	crt::TextColor(crt::LightRed);
	crt::WriteLn(line);
	crt::TextColor(crt::LightGray);
	LogLine(LogMark::Failure, "ran " + command.str() + " in " + ShownPath(dir) + ": " + end);
	// Follows the failure entry directly, because the quoted output is meant to stand beneath it
	// in the log.
	LogProcessorOutput();
	if (not_found) {
		ErrorLine(ProgramLookedFor(command));
	}
}

// Sets the run's outcome for the results that end it early. Unusable prints no error line here,
// and Read leaves the outcome to SetAutoOutcome.
void SayConfigRead(ConfigRead read)
{
	switch (read) {
	case ConfigRead::NotFound:
		ErrorLine("  Korvel CFG File: KORVEL.CFG not found!");
		ErrorLine(ConfigLookedFor());
		SetRunOutcome("KORVEL.CFG not found");
		return;
	case ConfigRead::Unusable:
		SetRunOutcome("KORVEL.CFG cannot drive a run");
		return;
	case ConfigRead::NoWorkDir:
		ErrorLine("  Work directory " + WorkDir + " cannot be made!");
		ErrorLine(WorkDirReason());
		SetRunOutcome("no work directory");
		return;
	case ConfigRead::Read:
		break;
	}
}

void SayNoArchivers()
{
	ErrorLine("  Archiver data files not found!");
	ErrorLine(ArchiverFilesLookedFor());
	crt::WriteLn();
}

void SayHeldRefused(const String255 &diff_name, const String255 &first_line,
                    const String255 &inbound)
{
	ErrorLine("  " + NeedsText(diff_name, first_line) + "; " + inbound.str() +
	          " is kept in the inbound directory.");
	// The empty reason is deliberate: the error line above already explains the refusal, and the
	// call counts and reports the file.
	SayReason({});
}

// Prints the number only; FilesWaiting is raised by CountWaiting, once a call.
void SayLeftForNextRun(uint32_t waiting, const String255 &inbound_name)
{
	ErrorLine(String255("  " + std::to_string(waiting) +
	                    (waiting == 1 ? " more file matches " : " more files match ") +
	                    inbound_name.str() + ": left for the next run."));
}

void SayAlreadyApplied(const HeldDiff &d)
{
	EventLine(d.diff.name.str() + " already applied: " + d.edition.str() + " is here and whole.");
}

// Reports a nodediff according to its outcome. The text in d.reason changes meaning with it: a
// first line to take the day from for NotNeeded, a mark that the edition has bare line feeds for
// Unchained, and the sentence to print for Waiting and Failed. held is indexed by d.rival, for
// Rival only, and must be the array that index refers to.
void SayDiffNotUsed(const HeldDiff &d, const HeldDiff *held)
{
	const std::string name = d.diff.name.str();
	switch (d.outcome) {
	case DiffOutcome::Applied:
	case DiffOutcome::AlreadyApplied:
		return;
	case DiffOutcome::NotNeeded:
		EventLine(name + " not needed: " + d.edition.str() + " here" +
		          (d.made_already ? " is the edition it makes already, of " + DayText(d.reason)
		                          : ", of " + DayText(d.reason) +
		                                ", is newer than the edition it makes, of " +
		                                DayText(d.diff.gives)) +
		          ".");
		// Returns without SayReason, so the file is counted as not needed and not as kept too.
		++FilesNotNeeded;
		return;
	case DiffOutcome::Unchained:
		// "NODEDIFF.353 needs the edition of day 346 of 2025; the newest here is
		// NODELIST.339", or, when the nodediff or the edition it was made for has line
		// feeds alone as its line ends (its first line then holds them), that.
		if (HasBareLineFeeds(d.diff.first_line)) {
			ErrorLine(BareLineFeedsText(d.diff.name) + ": it cannot be applied.");
		} else if (!d.reason.empty()) {
			ErrorLine(BareLineFeedsText(d.edition) + ": " + name + " cannot be applied to it.");
		} else {
			ErrorLine("  " + NeedsText(d.diff.name, d.diff.first_line) +
			          (d.edition.empty() ? "; there is none here"
			                             : "; the newest here is " + d.edition.str()));
		}
		SayReason({});
		return;
	case DiffOutcome::Backwards:
		ErrorLine("  " + name + " leads back from " + DayText(d.diff.first_line) + " to " +
		          DayText(d.diff.gives) + ": not applied.");
		SayReason({});
		return;
	case DiffOutcome::Rival:
		ErrorLine("  " + held[d.rival].diff.name.str() + " and " + name + " both follow " +
		          d.edition.str() + "; " + held[d.rival].diff.name.str() + " was applied, " +
		          d.inbound.str() + " is kept in the inbound directory.");
		SayReason({});
		return;
	case DiffOutcome::Waiting:
	case DiffOutcome::Failed:
		ErrorLine("  " + d.inbound.str() + " not used! Kept in the inbound directory.");
		SayReason(d.reason.str());
		return;
	}
}

void CountWaiting()
{
	++FilesWaiting;
}

void LogSwept(uint32_t removed)
{
	LogLine(LogMark::Event, "removed " + std::to_string(removed) +
	                            (removed == 1 ? " temporary file" : " temporary files") +
	                            " left by a run that was killed");
}

// Builds the closing line from the counters. With 6 files found, 1 not needed, 1 waiting and 1
// kept it reads "done: 6 files found, 3 used, 1 not needed, 1 waiting, 1 kept". The parts for
// files not needed, files waiting and processors are left out when their count is 0.
void SetAutoOutcome(int exit_code)
{
	// Missing archiver files are the whole outcome only while no processor failed; otherwise the
	// full line is built, so that the failed processors are mentioned.
	if (exit_code == ExitAutoNoArchivers && ProcessorsFailed == 0) {
		SetRunOutcome("archiver data files not found");
		return;
	}
	std::string outcome = exit_code == ExitAutoDone ? "done" : "done with failures";
	outcome += ": " + Plural(FilesFound, "file", "files") + " found, " +
	           std::to_string(FilesFound - FilesKept - FilesNotNeeded - FilesWaiting) + " used, " +
	           (FilesNotNeeded > 0 ? std::to_string(FilesNotNeeded) + " not needed, " : "") +
	           (FilesWaiting > 0 ? std::to_string(FilesWaiting) + " waiting, " : "") +
	           std::to_string(FilesKept) + " kept";
	if (ProcessorsRun > 0) {
		outcome += "; " + Plural(ProcessorsRun, "processor", "processors") + " run, " +
		           std::to_string(ProcessorsFailed) + " failed";
	}
	SetRunOutcome(outcome);
}
