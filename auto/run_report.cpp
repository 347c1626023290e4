/*
 * Collects the results of one run in a single static Parts and writes the report file from it.
 * BeginRunReport empties Parts and comes first; the Report functions then append to it as things
 * happen. Write composes the whole text from Parts each time, so the second write, after the
 * processors, replaces the first report with one that also names those that failed.
 */
#include "auto/run_report.h"

#include "apply/change_log.h"
#include "apply/first_line.h"
#include "apply/report.h"
#include "auto/config.h"
#include "auto/reasons.h"
#include "fileutil/files.h"
#include "fileutil/replace.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"
#include "runlog/lines.h"
#include "runlog/runlog.h"

namespace
{

ReportParts Parts;

String255 ReportPath()
{
	return InDirectory(HomeDir, String255(ReportName));
}

// "NODEDIFF.055 in NODEDIFF.Z55", or the name alone when it came as it is.
String255 Source(const String255 &inbound, const String255 &name)
{
	return inbound == name ? name : name + " in " + inbound;
}

void Write()
{
	const uint16_t error = ReplaceWhole(ReportPath(), ComposeReport(Parts));
	if (error == 0) {
		return;
	}
	// The last report must not be posted again as this run's.
	const String255 path = ReportPath();
	DeleteMatching(path);
	rtl::TakeIoError();
	// The file itself is looked for, as the I/O error of the deletion has just been dropped:
	// attributes that can be read mean the old report is still there.
	const bool left = dos::GetAttributes(path.view()).ok();
	const std::string line = "  Warning: " + ShownPath(path) + " could not be written" +
	                         WriteFailure(error) +
	                         (left ? "; the last report could not be removed either!"
	                               : "; the last report is removed.");
	WarningLine(line);
}

} // namespace

void BeginRunReport()
{
	Parts = ReportParts{};
	Parts.when = dos::CurrentDateTime();
	GatherReport = true;
}

void ReportApplied(const String255 &inbound, const String255 &diff, const String255 &applied_to,
                   const String255 &edition, const String255 &first_line)
{
	const ChangeSummary &s = AppliedChangeSummary();
	InstalledEdition e;
	e.name = FileNameOf(edition);
	e.source = Source(inbound, diff);
	e.applied_to = FileNameOf(applied_to);
	e.first_line = first_line;
	e.added = s.nodes_added;
	e.removed = s.nodes_removed;
	e.changed = s.nodes_changed;
	e.listed = s.nodes_listed;
	// The node lines are moved, not copied; the clear then gives the moved-from container a known
	// empty state for the next application.
	e.nodes = std::move(ReportNodes);
	ReportNodes.clear();
	Parts.editions.push_back(std::move(e));
}

void ReportTakenWhole(const String255 &inbound, const String255 &path)
{
	InstalledEdition e;
	e.name = FileNameOf(path);
	e.source = Source(inbound, e.name);
	// Read where the file went, so it must be in place before this call. The change counts keep
	// their defaults, as no nodediff was applied.
	e.first_line = ReadFirstLine(path);
	e.listed = CountListedNodes(path);
	Parts.editions.push_back(std::move(e));
}

void ReportNotUsed(const std::string &line, const std::string &reason)
{
	// Leading spaces are cut; an empty reason, or one of spaces alone, is kept as an empty string.
	const std::size_t at = reason.find_first_not_of(' ');
	Parts.not_used.push_back(
	    {line, at == std::string::npos ? std::string() : reason.substr(at)});
}

void ReportFailedProcessor(const std::string &line)
{
	Parts.failed_programs.push_back(line);
}

void WriteRunReport()
{
	Write();
}

void WriteRunReportAfterProcessors()
{
	if (!Parts.failed_programs.empty()) {
		Write();
	}
}
