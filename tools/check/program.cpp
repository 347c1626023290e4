/*
 * Runs one mode of the checker per call and ends with that mode's exit code. CheckMain sorts the
 * parameters into option flags and at most two names, and the flags and the count of names
 * together choose the mode. DryRun is a chain of refusals, each with its own message, before
 * DryRunApply does the work. Its results stay in globals such as Changes, NewEditionCheck and
 * ReportNodes, which is why ReportDryRun reads them only after DryRun has returned CheckPassed.
 */
#include "tools/check/program.h"

#include "apply/applier.h"
#include "apply/report.h"
#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"
#include "platform/start/startup.h"
#include "tools/check/check_exit.h"
#include "tools/check/dry_run.h"
#include "tools/check/read_file.h"
#include "tools/check/report.h"

#include <string>

namespace
{

constexpr const char *Usage[] = {
    "  Syntax:   korvel-check <nodelist.xxx>",
    "                Verifies an edition: its checksum, day number, line ends and lines.",
    "      or:   korvel-check <nodediff.xxx> <nodelist.xxx>",
    "                Dry run: checks the nodediff, shows what it changes; writes nothing.",
    "      or:   korvel-check --report <nodediff.xxx> <nodelist.xxx>",
    "                Dry run: the report of the changes the automatic run would write.",
    "      or:   korvel-check --catch-up <directory> [--dry-run]",
    "                Applies the directory's nodediffs in turn to its newest edition.",
    "  --quiet leaves only the errors.",
};

// The usage text: asked for, on standard output and exit 0; after a wrong command line,
// on standard error and 64.
[[noreturn]] void ShowUsage(bool asked = false)
{
	crt::FailureLines(!asked);
	for (const char *line : Usage) {
		crt::WriteLn(line);
	}
	rtl::Halt(asked ? CheckPassed : CheckUsage);
}

// The file must be there and readable; otherwise the red line and exit code 66.
bool Present(const String255 &name, const char *what)
{
	if (FileIsPresent(name)) {
		return true;
	}
	SayError(std::string("  ") + what + name.str() + " not found!");
	// Only the message is given here; the callers turn false into CheckNotFound.
	return false;
}

// The file name of a DOS or host path: after its last "\\", "/" or drive colon.
String255 NameOnly(const String255 &path)
{
	// FileNamePos counts from 1 and substr from 0: in C:\LIST.341 the name begins at position 4,
	// so offset 3.
	return String255(path.view().substr(FileNamePos(path) - 1));
}

} // namespace

int VerifyEdition(const String255 &list_name)
{
	if (!Present(list_name, "NodeList file: ")) {
		return CheckNotFound;
	}
	// One static record serves every call, so a result has to be reported before the next edition
	// is checked.
	static EditionCheck check;
	const uint16_t error = CheckEditionFile(list_name, check);
	if (error != 0) {
		SayError("  " + list_name.str() + " cannot be read: DOS error " +
		         std::to_string(error) + ".");
		// A file that is there but fails to read ends with the same exit code as a missing one.
		return CheckNotFound;
	}
	return ReportEdition(FileNameOf(list_name).view(), check, false);
}

int DryRun(const String255 &diff_name, const String255 &list_name, bool for_report)
{
	// The nodelist is tested first, as korvel does.
	if (!Present(list_name, "NodeList file: ") || !Present(diff_name, "NodeDiff file: ")) {
		// The || stops at the first missing file, so with both absent only the nodelist is named.
		return CheckNotFound;
	}
	if (!CheckSequence(diff_name, list_name, IoPolicy::Stop)) {
		SayError("  NodeDiff file is out of sequence with NodeList file!");
		const std::string needed = EditionNeededLine(diff_name, list_name);
		if (!needed.empty()) {
			// FirstError already holds the line above, so this more exact one reaches the console
			// but not the report's reason.
			SayError(needed);
		}
		return CheckOutOfSequence;
	}
	const String255 diff_file = FileNameOf(diff_name);
	const String255 list_file = FileNameOf(list_name);
	const OutputNameCheck name = MakeOutputName(diff_name, list_name);
	if (name != OutputNameCheck::Usable) {
		SayError(NameReason(name));
		return CheckMalformed;
	}
	// What korvel would refuse, the dry run refuses too.
	if (OutputOverwritesInput(diff_name, list_name)) {
		SayError(ApplyFaultReason(ApplyFault::OverwritesInput, list_name));
		return CheckMalformed;
	}
	if (!Quiet) {
		// The line is left open; "Done!" or "Error!" completes it once the outcome is known.
		crt::Write("Applying " + diff_file.str() + " to " + list_file.str() +
		           " (dry run)... ");
	}
	const ApplyOutcome outcome = DryRunApply(diff_name, list_name, for_report);
	if (outcome != ApplyOutcome::Done) {
		if (!Quiet) {
			crt::WriteLn("Error!");
		}
		SayError(outcome == ApplyOutcome::NoMemory
		             ? ApplyFaultReason(ApplyFault::NoMemory, list_name)
		             : "  " + diff_file.str() + " does not apply to " + list_file.str() +
		                   ": possible corrupt nodediff.");
		// Whether the old edition itself is damaged tells where to look.
		VerifyEdition(list_name);
		// What VerifyEdition returned is dropped: a nodediff that does not apply gives this code
		// even when the old edition verifies.
		return CheckMalformed;
	}
	Say("Done!");
	// The old edition's own checksum, from the lines the application read; a file that
	// does not hold is checked whole, for its faults. Either way the dry run goes on.
	if (OldEditionHolds(list_name)) {
		ReportEdition(list_file.view(), OldEditionCheck, false);
	} else {
		VerifyEdition(list_name);
	}
	ReportChanges(Changes);
	// The exit code comes from the new edition alone; faults of the old one were shown above but
	// do not alter it.
	return ReportEdition(FileNameOf(OutputName).view(), NewEditionCheck, true);
}

int ReportDryRun(const String255 &diff_name, const String255 &list_name)
{
	// Set before DryRun, whose progress and summaries would otherwise mix with the report on
	// standard output. FirstError is cleared so that the reason given below belongs to this run.
	Quiet = true;
	FirstError.clear();
	const int code = DryRun(diff_name, list_name, true);
	ReportParts parts;
	parts.when = dos::CurrentDateTime();
	parts.dry = true;
	if (code == CheckPassed) {
		InstalledEdition e;
		e.name = NameOnly(OutputName);
		e.source = NameOnly(diff_name);
		e.applied_to = NameOnly(list_name);
		// The stored header may still end in its CR LF: 60 bytes with both become 58. Testing
		// length first keeps an empty header from being read at index -1.
		std::size_t length = NewEditionCheck.header_length;
		while (length > 0 && (NewEditionCheck.header[length - 1] == '\r' ||
		                      NewEditionCheck.header[length - 1] == '\n')) {
			--length;
		}
		e.first_line = String255(std::string_view(
		    reinterpret_cast<const char *>(NewEditionCheck.header), length));
		e.added = Changes.nodes_added;
		e.removed = Changes.nodes_removed;
		e.changed = Changes.nodes_changed;
		e.listed = Changes.nodes_listed;
		// The node lines are moved, not copied, so ReportNodes must not be relied on after this.
		e.nodes = std::move(ReportNodes);
		parts.editions.push_back(std::move(e));
	} else {
		// The console's indent is cut from the reason. An empty or all-blank FirstError gives
		// npos, and then an empty reason.
		const std::size_t text = FirstError.find_first_not_of(' ');
		parts.not_used.push_back(
		    {NameOnly(diff_name).str() + " would not be used.",
		     text == std::string::npos ? std::string() : FirstError.substr(text)});
	}
	// Written for a refused pair too, and not through Say, which Quiet has silenced.
	rtl::WriteStandardOutput(ComposeReport(parts));
	return code;
}

void CheckMain(int argc, char **argv)
{
	if (!platform::Start(argc, argv)) {
		rtl::Terminate(78);
	}
	InitCopyUnit();
	rtl::FileOpenMode = 66;
	crt::SendReportsToStandardOutput();

	String255 names[2];
	int named = 0;
	bool catch_up = false;
	bool dry_run = false;
	bool report = false;
	for (int i = 1; i <= rtl::ParamCount(); ++i) {
		// Options match in either case, and names are kept in capitals as well. The length test
		// further down asks ParamLength, since p itself cannot hold more than its capacity.
		const String255 p = UpperCase(rtl::ParamStr(i));
		if (p == "--HELP" || p == "-H" || p == "-?") {
			// Parameters are acted on in order: --help ends the program at once, but an unknown
			// option ahead of it has already ended it with CheckUsage.
			ShowUsage(true);
		} else if (p == "--QUIET") {
			Quiet = true;
		} else if (p == "--CATCH-UP") {
			catch_up = true;
		} else if (p == "--DRY-RUN") {
			dry_run = true;
		} else if (p == "--REPORT") {
			report = true;
		} else if (p.size() >= 2 && p[0] == '-' && p[1] == '-') {
			// Only a double dash marks an unknown option; a word such as -X goes on as a name.
			ShowUsage();
		} else if (rtl::ParamLength(i) > String255::capacity) {
			// Never cut to another name.
			SayError("  Parameter " + std::to_string(i) +
			         " is longer than 255 characters!");
			rtl::Halt(CheckUsage);
		} else if (named == 2) {
			// A third name stops here, which keeps the index below within the two slots.
			ShowUsage();
		} else {
			names[named++] = p;
		}
	}
	int code = CheckUsage;
	// --catch-up and --report exclude each other. --dry-run beside two names changes nothing, as
	// that mode is dry already, but with a single name it needs --catch-up; otherwise the usage is
	// shown.
	if (catch_up && !report && named == 1) {
		code = CatchUp(names[0], dry_run);
	} else if (!catch_up && report && named == 2) {
		code = ReportDryRun(names[0], names[1]);
	} else if (!catch_up && named == 2) {
		code = DryRun(names[0], names[1], false);
	} else if (!catch_up && !dry_run && !report && named == 1) {
		code = VerifyEdition(names[0]);
	} else {
		ShowUsage();
	}
	rtl::Halt(code);
}
