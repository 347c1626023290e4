/*
 * Turns check results and change summaries into console lines, and an edition's verdict into the
 * exit code. Ordinary lines go through Say, which Quiet silences; faults and warnings go through
 * SayError, which prints regardless and keeps the first line it is given in FirstError until a
 * caller clears it. Quiet affects only what is shown, never the code returned.
 */
#include "tools/check/report.h"

#include "apply/verify.h"
#include "platform/crt/crt.h"
#include "tools/check/check_exit.h"

#include <cstdio>
#include <string>

bool Quiet = false;
std::string FirstError;

namespace
{

std::string Plural(uint64_t n, const char *one, const char *many)
{
	// Only exactly 1 takes the singular, so zero reads "0 nodes".
	return std::to_string(n) + " " + (n == 1 ? one : many);
}

void ListFaults(const EditionCheck &check)
{
	// fault_count may exceed what is listed, so the index is held to ListedFaults. Were that 20,
	// 23 faults would give 20 lines and "... and 3 more faults".
	const std::size_t listed = std::min<std::size_t>(check.fault_count, ListedFaults);
	for (std::size_t i = 0; i < listed; ++i) {
		char text[96];
		const std::size_t n = DescribeFault(check.faults[i], text, sizeof text);
		SayError("  Line " + std::to_string(check.faults[i].line) + ": " +
		         std::string(text, n));
	}
	if (check.fault_count > listed) {
		SayError("  ... and " +
		         Plural(check.fault_count - listed, "more fault", "more faults"));
	}
}

} // namespace

void Say(std::string_view line)
{
	if (!Quiet) {
		crt::WriteLn(line);
	}
}

void SayError(std::string_view line)
{
	if (FirstError.empty()) {
		FirstError = line;
	}
	// A line the report holds open is ended where it stands.
	if (crt::WhereX() > 1) {
		// Done before FailureLines switches the stream, so the line end follows the text it
		// closes.
		crt::WriteLn();
	}
	crt::FailureLines(true);
	crt::TextColor(crt::LightRed);
	if (line.starts_with("  Warning: ")) {
		// Chosen by the exact prefix, two spaces included; a warning worded otherwise is written
		// as an error.
		crt::NextLineIsWarning();
	}
	crt::WriteLn(line);
	// Colour and stream are both put back, or the next Say would come out red among the errors.
	crt::TextColor(crt::LightGray);
	crt::FailureLines(false);
}

int ReportEdition(std::string_view name, const EditionCheck &check, bool dry)
{
	const std::string file(name);
	// A claim marked wrong is quoted as it stands in the first line instead of being shown as a
	// number.
	const std::string claimed =
	    !check.claims_crc ? "none"
	    : check.claim_is_wrong
	        ? std::string(ChecksumField(std::string_view(
	              reinterpret_cast<const char *>(check.header), check.header_length)))
	        : std::to_string(check.claimed_crc);
	char computed[8];
	// Padded to five digits, as in 00873 for 873.
	std::snprintf(computed, sizeof computed, "%05u", unsigned{check.crc});
	// Said before the verdict is looked at, so it appears with any of them; the exit code follows
	// the verdict alone.
	if (check.day_differs) {
		char text[96];
		const std::size_t n = DescribeFault(check.day_warning, text, sizeof text);
		SayError("  Warning: " + std::string(text, n) +
		         "; editions are matched by their first lines.");
	}
	switch (VerdictOf(check)) {
	case EditionVerdict::Verified: {
		char day[8];
		std::snprintf(day, sizeof day, "%03d", check.day);
		// Tested before the scope, so a dry run's result reads "would verify" whatever was
		// checked.
		if (dry) {
			Say(file + " would verify: day " + day + ", checksum " + computed + ".");
		} else if (check.scope == EditionScope::ChecksumOnly) {
			Say(file + ": day " + day + ", checksum " + computed + " holds.");
		} else {
			Say(file + " verified: day " + day + ", " +
			    Plural(check.nodes, "node", "nodes") + ", " +
			    Plural(check.zones, "zone", "zones") + ", " +
			    Plural(check.nets, "net", "nets") + ", checksum " + computed + ".");
		}
		return CheckPassed;
	}
	case EditionVerdict::WrongChecksum:
		SayError(file + (dry ? " would have" : " has") + " a wrong checksum: " + claimed +
		         " in the first line, " + computed + " computed.");
		return CheckWrongChecksum;
	case EditionVerdict::Malformed:
		// The other verdicts have returned by now; what follows the switch is for malformed
		// editions only.
		break;
	}
	// Faults come before the summary, so FirstError can hold a particular fault instead of the
	// count.
	ListFaults(check);
	std::string summary = file + (dry ? " would be" : " is") +
	                      " malformed: " + Plural(check.fault_count, "fault", "faults");
	// A checksum that also fails is added to the summary but leaves the exit code at
	// CheckMalformed. An edition that claims none gets no such note.
	if (check.claims_crc && (check.claim_is_wrong || check.claimed_crc != check.crc)) {
		summary +=
		    "; checksum " + claimed + " in the first line, " + computed + " computed";
	}
	SayError(summary + ".");
	return CheckMalformed;
}

void ReportChanges(const ChangeSummary &changes)
{
	const std::size_t shown = std::min(changes.listed_count, ListedChanges);
	for (std::size_t i = 0; i < shown; ++i) {
		const ChangeEntry &e = changes.listed[i];
		char address[40];
		const std::size_t n = FormatAddress(e.address, address, sizeof address);
		std::string line(address, n);
		// Pads to twelve columns and never cuts: 7 characters gain five spaces, 14 stay whole.
		line.resize(std::max<std::size_t>(line.size(), 12), ' ');
		// A marker, the address and one line, or two side by side, in one screen row.
		const std::size_t width = crt::ScreenColumns - 1 - 17;
		// The 17 is four columns of marker, twelve of address and a space. On an 80-column screen
		// that leaves 62, so the row ends at column 79.
		switch (e.kind) {
		case ChangeKind::Added:
			line = "  + " + line + " " +
			       std::string(e.new_line, std::min<std::size_t>(e.new_length, width));
			break;
		case ChangeKind::Removed:
			line = "  - " + line + " " +
			       std::string(e.old_line, std::min<std::size_t>(e.old_length, width));
			break;
		case ChangeKind::Changed: {
			char text[crt::ScreenColumns + 4];
			const std::size_t m = SideBySide(e, width, text, sizeof text);
			line = "  ~ " + line + " " + std::string(text, m);
			break;
		}
		}
		Say(line);
	}
	const uint64_t total = changes.nodes_added + changes.nodes_removed + changes.nodes_changed;
	// The total comes from the counters, not from the entries kept: 60 changes with 20 shown end
	// in "... and 40 more".
	if (total > shown) {
		Say("  ... and " + std::to_string(total - shown) + " more");
	}
	Say("Nodes added: " + std::to_string(changes.nodes_added) +
	    ", removed: " + std::to_string(changes.nodes_removed) +
	    ", changed: " + std::to_string(changes.nodes_changed));
}
