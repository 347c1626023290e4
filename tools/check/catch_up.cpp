// Catching up: from the newest edition of a directory that verifies, the nodediffs that
// follow one another by their first lines are applied in turn. Each is first applied with
// nothing written and its result verified; only then is the new edition written, as
// korvel writes it, and checked again as it stands on disk.
#include "apply/applier.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/rtl/rtl.h"
#include "apply/chain.h"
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

// The first line the nodediff gives its new edition, told from its first commands: the
// first line an A adds, or the old edition's first line when a C copies it. Empty when it
// cannot be told without the old edition's further lines.
String255 FirstLineAfter(const String255 &diff_path, const String255 &old_first_line)
{
	rtl::TextFile f;
	String255 line;
	String255 result;
	rtl::Assign(f, diff_path.view());
	rtl::Reset(f);
	if (rtl::TakeIoError() != 0) {
		return result;
	}
	int32_t dropped = 0;
	while (!rtl::Eof(f)) {
		rtl::ReadLn(f, line);
		const char command = line.empty() ? '\0' : line[0];
		const int32_t count =
		    command == '\0' ? 0 : TextToNumber(String255(line.view().substr(1)));
		if (count < 1) {
			continue;
		}
		if (command == 'A') {
			rtl::ReadLn(f, result);
			break;
		}
		if (command == 'C') {
			result = dropped == 0 ? old_first_line : String255();
			break;
		}
		if (command == 'D') {
			dropped += count;
		}
	}
	rtl::Close(f);
	rtl::TakeIoError();
	return result;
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

int ListChain(const String255 &dir, int start)
{
	String255 list = InDirectory(dir, Files.editions[start].name);
	String255 first_line = Files.editions[start].first_line;
	int steps = 0;
	for (;;) {
		const int next = NextDiff(first_line, list);
		if (next == -2) {
			return CheckMalformed;
		}
		if (next < 0) {
			break;
		}
		const ChainFile &diff = Files.diffs[next];
		const String255 diff_path = InDirectory(dir, diff.name);
		const OutputNameCheck name = MakeOutputName(diff_path, list);
		if (name != OutputNameCheck::Usable) {
			SayError(NameReason(name));
			return CheckMalformed;
		}
		std::string line = "  " + diff.name.str() + ": " + FileNameOf(list).str() + " -> " +
		                   FileNameOf(OutputName).str();
		const String255 new_list = OutputName;
		if (steps == 0) {
			// The first step has its old edition on disk: it is tried in full.
			const ApplyOutcome outcome = DryRunApply(diff_path, list);
			if (outcome != ApplyOutcome::Done) {
				SayError(line + ": does not apply, possible corrupt nodediff.");
				return CheckMalformed;
			}
			if (VerdictOf(NewEditionCheck) != EditionVerdict::Verified) {
				Say(line);
				return ReportEdition(FileNameOf(new_list).view(), NewEditionCheck,
				                     true);
			}
			first_line = NewFirstLine();
			line += ", applies and verifies";
		} else {
			first_line = FirstLineAfter(diff_path, first_line);
		}
		Say(line);
		list = new_list;
		++steps;
		if (first_line.empty()) {
			Say("  The chain beyond " + diff.name.str() +
			    " cannot be told without applying it.");
			break;
		}
	}
	Say(steps == 0 ? FileNameOf(list).str() + " is up to date."
	               : std::to_string(steps) + " nodediff" + (steps == 1 ? "" : "s") +
	                     " would be applied; " + FileNameOf(list).str() +
	                     " would be the newest edition.");
	return CheckPassed;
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

int ApplyChain(const String255 &dir, int start)
{
	String255 list = InDirectory(dir, Files.editions[start].name);
	int steps = 0;
	for (;;) {
		const String255 first_line =
		    steps == 0 ? Files.editions[start].first_line : NewFirstLine();
		const int next = NextDiff(first_line, list);
		if (next == -2) {
			return CheckMalformed;
		}
		if (next < 0) {
			break;
		}
		const ChainFile &diff = Files.diffs[next];
		const String255 diff_path = InDirectory(dir, diff.name);
		const std::string step = diff.name.str() + " to " + FileNameOf(list).str();
		if (!Quiet) {
			crt::Write("Applying " + step + "... ");
		}
		const OutputNameCheck name = MakeOutputName(diff_path, list);
		if (name != OutputNameCheck::Usable) {
			if (!Quiet) {
				crt::WriteLn("Error!");
			}
			SayError(NameReason(name));
			return CheckMalformed;
		}
		const ApplyOutcome tried = DryRunApply(diff_path, list);
		const String255 new_list = OutputName;
		if (tried != ApplyOutcome::Done) {
			if (!Quiet) {
				crt::WriteLn("Error!");
			}
			SayError("  Stopped at " + diff.name.str() + ": it does not apply to " +
			         FileNameOf(list).str() + ", possible corrupt nodediff.");
			return CheckMalformed;
		}
		if (VerdictOf(NewEditionCheck) != EditionVerdict::Verified) {
			if (!Quiet) {
				crt::WriteLn("Error!");
			}
			const int code =
			    ReportEdition(FileNameOf(new_list).view(), NewEditionCheck, true);
			SayError("  Stopped at " + diff.name.str() +
			         ": its result does not verify.");
			return code;
		}
		if (OutputOverwritesInput(diff_path, list)) {
			if (!Quiet) {
				crt::WriteLn("Error!");
			}
			SayError("  Stopped at " + diff.name.str() + ": " +
			         FileNameOf(new_list).str() + " would overwrite an input file.");
			return CheckMalformed;
		}
		const ApplyOutcome written = ApplyCommands(diff_path, list, IoPolicy::Stop);
		if (written != ApplyOutcome::Done || !WrittenEditionHolds(new_list)) {
			if (!Quiet) {
				crt::WriteLn("Error!");
			}
			SayError(written == ApplyOutcome::Done
			             ? "  " + FileNameOf(new_list).str() +
			                   " as written does not verify: removed."
			             : CannotWriteReason());
			SayError("  Stopped at " + diff.name.str() + ".");
			return CheckCannotWrite;
		}
		Say("Done!");
		Say("  " + FileNameOf(new_list).str() +
		    " verified. Nodes added: " + std::to_string(Changes.nodes_added) +
		    ", removed: " + std::to_string(Changes.nodes_removed) +
		    ", changed: " + std::to_string(Changes.nodes_changed));
		list = new_list;
		++steps;
	}
	Say(steps == 0
	        ? FileNameOf(list).str() + " is up to date."
	        : "Caught up: " + std::to_string(steps) + " nodediff" + (steps == 1 ? "" : "s") +
	              " applied, " + FileNameOf(list).str() + " is the newest edition.");
	return CheckPassed;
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
	return dry_run ? ListChain(dir, start) : ApplyChain(dir, start);
}
