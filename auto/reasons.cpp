/*
 * Turns DOS error codes, apply faults and child results into the sentences a run prints and logs,
 * and looks up where a missing file or program would have been found. Nothing here prints or
 * changes state: the functions return text or a truth value. ApplyFailureReason depends on the
 * global LastApplyFault, so it belongs right after the failed apply. ArchiverSaysDiskFull,
 * ProgramLookedFor and CommandProgramFound share CommandProgram, so they agree on which word of a
 * command is the program.
 */
#include "auto/reasons.h"

#include "apply/applier.h"
#include "apply/run_files.h"
#include "auto/archive.h"
#include "auto/config.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "runlog/runlog.h"
#include "runlog/write_fault.h"
#include "spawn/env.h"
#include "spawn/host_program.h"

namespace
{

// The usual name of the signals a child is ended by.
const char *SignalName(int number)
{
	switch (number) {
	case 1:
		return "SIGHUP";
	case 2:
		return "SIGINT";
	case 3:
		return "SIGQUIT";
	case 6:
		return "SIGABRT";
	case 9:
		return "SIGKILL";
	case 11:
		return "SIGSEGV";
	case 13:
		return "SIGPIPE";
	case 15:
		return "SIGTERM";
	default:
		break;
	}
	return nullptr;
}

// A number without a name here is given bare: 15 gives "signal 15 (SIGTERM)", 4 gives "signal 4".
std::string Signal(int number)
{
	const char *name = SignalName(number);
	return "signal " + std::to_string(number) + (name ? " (" + std::string(name) + ")" : "");
}

} // namespace

// The result brings its own leading colon or blank, so callers append it directly to a phrase
// without a separator.
std::string WriteFailure(uint16_t error)
{
	const std::string_view words = WriteFaultWords(WriteFaultOf(error));
	if (!words.empty()) {
		return ": " + std::string(words);
	}
	return " (DOS error " + std::to_string(error) + ")";
}

std::string WorkDirReason()
{
	return "  A real directory is needed at " + ShownPath(WorkDir) +
	       ": what stands there must be removable, and the home writable.";
}

std::string ConfigLookedFor()
{
	String255 dir = CurrentDosDir();
	if (dir.size() > 3) {
		dir += "\\";
	}
	return "  Looked for at " + ShownPath(dir + "KORVEL.CFG") + ".";
}

std::string ArchiverFilesLookedFor()
{
	// Rooted without a drive: on the current drive, as they are opened.
	const String255 drive = CurrentDosDir().view().substr(0, 2);
	const String255 dat = drive + ArchiveDatName;
	const String255 utils = drive + ArcUtilsDatName;
	std::string what;
	if (!FileIsPresent(dat)) {
		what = "ARCHIVE.DAT is missing";
	} else {
		const dos::Result<uint8_t> attributes = dos::GetAttributes(dat.view());
		what = attributes.ok() && (attributes.value & dos::attr::ReadOnly) != 0
		           ? "ARCHIVE.DAT is read-only"
		           : "ARCHIVE.DAT cannot be opened";
	}
	if (!FileIsPresent(utils)) {
		what += std::string(FileIsPresent(dat) ? "" : ",") + " ARCUTILS.DAT is missing";
	}
	String255 dir = utils;
	// 13 is the length of "\ARCUTILS.DAT", so C:\KORVEL\ARCUTILS.DAT is cut to C:\KORVEL.
	dir.SetLength(dir.size() - 13);
	return "  Looked for in " + ShownPath(dir) + ": " + what + ".";
}

std::string ApplyFailureReason(const String255 &diff_name, const String255 &list_name,
                               const String255 &target_base)
{
	const std::string diff = FileNameOf(diff_name).str();
	switch (LastApplyFault) {
	case ApplyFault::NoTarget:
		return "  No edition of " + target_base.str() + " in " + ShownPath(NodelistDir) +
		       " to apply " + diff + " to.";
	case ApplyFault::OutOfSequence:
		return "  " + diff + " is out of sequence with " + ShownPath(list_name) +
		       ": it was made for another edition.";
	case ApplyFault::Unreadable:
		return "  " + ShownPath(diff_name) + " or " + ShownPath(list_name) +
		       " cannot be read.";
	case ApplyFault::CannotWrite:
		return CannotWriteReason() + " " + ShownPath(OutputName);
	default:
		break;
	}
	// The cases above need names that only this function has been given; other faults are worded
	// by ApplyFaultReason from the nodelist's name.
	return ApplyFaultReason(LastApplyFault, list_name);
}

// The high byte of status is the kind of end and the low byte its detail. 0x0003 gives "ended with
// exit code 3"; 0x020F is kind 2 with code 15, "was ended by signal 15 (SIGTERM)". Clean needs the
// whole word to be 0, since a zero low byte also occurs in failed starts.
std::string ChildEnd(int16_t status, bool &clean)
{
	const auto kind = static_cast<uint8_t>(static_cast<uint16_t>(status) >> 8);
	const auto code = static_cast<uint8_t>(status & 0xFF);
	clean = status == 0;
	switch (kind) {
	case 0:
		return "ended with exit code " + std::to_string(code);
	case 1:
		return code == 1 ? "could not be started (no swap space)"
		                 : "was interrupted (Ctrl-Break)";
	case 2:
		return code == 0   ? "could not be started: the command interpreter was not found"
		       : code == 7 ? "could not be started: no command interpreter is known"
		                   : "was ended by " + Signal(code);
	case 3:
		return "could not be started (DOS error " + std::to_string(code) + ")";
	case 4:
		return "could not be started (no memory for its environment)";
	case 5:
		return "could not be started (the swap failed)";
	case 6:
		return "could not be started (its redirection failed)";
	default:
		break;
	}
	// Shown unsigned, so a status of -1 reads as 65535.
	return "ended with result " + std::to_string(static_cast<uint16_t>(status));
}

bool ArchiverSaysDiskFull(const String255 &command, int16_t status)
{
	// With another kind in the high byte the low byte may be a signal or DOS error, so a 5 there
	// must not pass for ARJ's exit code 5.
	if ((static_cast<uint16_t>(status) >> 8) != 0) {
		return false; // no exit code
	}
	const int code = status & 0xFF;
	// Directory, extension and case are dropped before the comparison: C:\ARC\pkunzip.exe matches
	// PKUNZIP.
	const String255 program = UpperCase(NameWithoutExt(FileNameOf(CommandProgram(command))));
	struct DiskFullCode {
		std::string_view program;
		int code;
	};
	static constexpr DiskFullCode Codes[] = {{"UNZIP", 50}, {"PKUNZIP", 50}, {"ARJ", 5},
	                                         {"UNRAR", 5},  {"RAR", 5}};
	for (const DiskFullCode &c : Codes) {
		if (program.view() == c.program && code == c.code) {
			return true;
		}
	}
	return false;
}

String255 CommandProgram(const String255 &command)
{
	const std::string_view line = command.view();
	// Both searches are clamped to the line's length, so an empty or blank command gives an empty
	// program. For "  UNZIP -o X" start is 2 and end is 7, which gives UNZIP.
	const std::size_t start = std::min(line.find_first_not_of(" \t"), line.size());
	const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
	return String255(line.substr(start, end - start));
}

std::string ProgramLookedFor(const String255 &command)
{
	const String255 program = CommandProgram(command);
	// A program given with a directory is reported at that place alone; PATH is mentioned just for
	// a bare name.
	if (!DirectoryOf(program).empty()) {
		return "  Looked for as " + ShownPath(program) +
		       ", as a .COM, .EXE or .BAT file and as a host program.";
	}
	const String255 path = GetEnvValue("PATH");
	return "  Looked for as " + program.str() +
	       " in the program's home and along PATH" +
	       (path.empty() ? std::string(" (not set)") : " (" + path.str() + ")") + ".";
}

bool CommandProgramFound(const String255 &command)
{
	const ProgramFound program = FindCommandProgram(CommandProgram(command).view());
	return program.found == 2 || !program.host.empty();
}
