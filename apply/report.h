// The report of a run, KORVEL.RPT: what it installed, node by node, written so that a
// processor can post it as it stands (a message in an echo, a bulletin). Plain text in code
// page 437 with CR LF line ends and no line over ReportColumns characters: control
// characters are shown as "?", bytes above 127 stand as they are. The automatic run and
// korvel-check's dry run each gather its parts; ComposeReport lays them out for both.
#pragma once

#include "apply/changes.h"
#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t ReportColumns = 79;

// The report's name, in the home.
inline constexpr std::string_view ReportName = "KORVEL.RPT";

// One edition installed.
struct InstalledEdition {
	String255 name;       // the edition: NODELIST.055
	String255 source;     // the file it came from: NODEDIFF.055, NODEDIFF.055 in NODEDIFF.Z55
	String255 applied_to; // the edition the nodediff was applied to; empty: taken whole
	String255 first_line; // its first line
	uint64_t added = 0;
	uint64_t removed = 0;
	uint64_t changed = 0;
	uint64_t listed = 0; // nodes it lists in all
	std::string nodes;   // its nodes' report lines (AddReportNode), in nodelist order
};

// A file that was not used: its failure line and the reason after it (may be empty).
struct UnusedFile {
	std::string line;
	std::string reason;
};

struct ReportParts {
	uint32_t when = 0; // the run's start, packed as DOS file times are (date high, time low)
	bool dry = false;  // korvel-check's dry run: what the run would install
	std::vector<InstalledEdition> editions;   // in the order installed
	std::vector<UnusedFile> not_used;         // in the order met
	std::vector<std::string> failed_programs; // each processor that failed, its line
};

// The whole report, lines ending in CR LF.
std::string ComposeReport(const ReportParts &parts);

// The first line: "Nodelist report of 3 Jan 2027 14:08: NODELIST.055 installed.",
// "... 2 editions installed.", "... nothing installed."; for a dry run "... (dry run):
// NODELIST.055 would be installed.".
std::string ReportHeading(const ReportParts &parts);

// The lines of one node added, removed or changed, CR LF each: its address, keyword,
// system name, place and sysop as a reader writes them (underscores as spaces), cut at
// ReportColumns; for a changed node, a line for each field that changed, old and new.
void AddReportNode(std::string &report, const ChangeEntry &entry);

// A line of text as the report holds it: control characters as "?", cut at
// ReportColumns, CR LF added.
void AddReportLine(std::string &report, std::string_view text);
// A line of prose wrapped at the spaces to ReportColumns, its further lines indented by
// indent columns.
void AddReportWrapped(std::string &report, std::string_view text, std::size_t indent);

// The title a first line gives its edition ("tqwnet Nodelist for Friday, February 24,
// 2023"): the text after the ";A " up to " -- Day number" or the checksum's " : ".
std::string EditionTitle(std::string_view first_line);

// The node lines of the application being watched, for the report: GatherReportNode is the
// summary's sink (ChangeSummary::each) that adds each entry's lines here. While
// GatherReport is set, every application of the automatic mode fills them
// (apply/change_log.h).
extern bool GatherReport;
extern std::string ReportNodes;
void GatherReportNode(const ChangeEntry &entry);

// The nodes an edition file lists, by the line rules: its lines of a keyword and a node
// number. 0 when it cannot be read; no I/O error is left pending.
uint64_t CountListedNodes(const String255 &path);
