/*
 * Applying a nodediff feeds its command lines through a hook into one static summary, which is
 * then turned into run log lines. WatchChanges must come before the application and
 * EndWatchingChanges after it, since only the latter settles the last block; LogApplied then reads
 * the finished counts and entries. The summary is shared state, overwritten by the next watched
 * application.
 */
#include "apply/change_log.h"

#include "apply/applier.h"
#include "apply/observe.h"
#include "apply/report.h"
#include "apply/verify.h"
#include "fileutil/strings.h"
#include "runlog/runlog.h"

#include <algorithm>
#include <string>

namespace
{

// The summary of the application being watched.
ChangeSummary AppliedChanges;

// Characters of a changed node's new line shown after its address.
constexpr std::size_t ShownChangeChars = 60;

void Watch(char command, const uint8_t *bytes, std::size_t count)
{
	TakeCommandLines(AppliedChanges, command, bytes, count);
}

} // namespace

void WatchChanges()
{
	if (!RunLogged() && !GatherReport) {
		return;
	}
	// Must precede the settings below: BeginChanges resets each to null and count_listed to false.
	BeginChanges(AppliedChanges);
	if (GatherReport) {
		ReportNodes.clear();
		AppliedChanges.each = &GatherReportNode;
		AppliedChanges.count_listed = true;
	}
	WatchCommandLines = &Watch;
}

const ChangeSummary &AppliedChangeSummary()
{
	return AppliedChanges;
}

void EndWatchingChanges()
{
	if (WatchCommandLines != nullptr) {
		// A block is otherwise settled only when the next C command arrives, so nodes dropped or
		// added after the last C would be left out of the counts.
		EndChanges(AppliedChanges);
	}
	WatchCommandLines = nullptr;
}

std::string ChangeLogText(const ChangeEntry &e)
{
	char address[40];
	const std::string at(address, FormatAddress(e.address, address, sizeof address));
	switch (e.kind) {
	case ChangeKind::Added:
		return "+ " + at;
	case ChangeKind::Removed:
		return "- " + at;
	case ChangeKind::Changed:
		break;
	}
	// For ",125,Foo,INA:a" changed to ",125,Foo,INA:b" this is 9, so "INA:b" is shown. The bound
	// keeps the unsigned subtraction below from wrapping.
	const std::size_t from = std::min<std::size_t>(FirstDifferingField(e), e.new_length);
	const std::size_t shown = std::min(e.new_length - from, ShownChangeChars);
	return "~ " + at + " " + std::string(e.new_line + from, shown);
}

void LogApplied(const String255 &diff_name, const String255 &list_name)
{
	if (!RunLogged()) {
		return;
	}
	const ChangeSummary &s = AppliedChanges;
	GatherLogLines();
	std::string checksum;
	switch (EditionChecksum) {
	case ChecksumVerdict::Verified:
		checksum = "checksum " + std::to_string(NewEditionSum.crc) + " verified";
		break;
	case ChecksumVerdict::NoChecksum:
		checksum = "no checksum stated, not verified";
		break;
	case ChecksumVerdict::Mismatch:
	case ChecksumVerdict::OldDamaged:
		checksum = "checksum " + std::to_string(NewEditionSum.crc) + " kept unverified";
		break;
	}
	// Added plus copied lines make up the new edition; dropped lines are not counted.
	LogLine(LogMark::Event, "applied " + FileNameOf(diff_name).str() + " to " +
	                            FileNameOf(list_name).str() + ": " + OutputName.str() + ", " +
	                            std::to_string(s.lines_added + s.lines_copied) + " lines, " +
	                            checksum);
	if (EditionChecksum == ChecksumVerdict::Mismatch ||
	    EditionChecksum == ChecksumVerdict::OldDamaged) {
		LogLine(LogMark::Warning, EditionChecksumReason(list_name));
	}
	LogLine(LogMark::Detail, "nodes added " + std::to_string(s.nodes_added) + ", removed " +
	                             std::to_string(s.nodes_removed) + ", changed " +
	                             std::to_string(s.nodes_changed));
	// The entries are stored block by block with kinds mixed; one pass per kind groups them and
	// keeps the nodediff's order within each.
	for (const ChangeKind kind :
	     {ChangeKind::Added, ChangeKind::Removed, ChangeKind::Changed}) {
		for (std::size_t i = 0; i < s.listed_count; ++i) {
			if (s.listed[i].kind == kind) {
				LogLine(LogMark::Detail, ChangeLogText(s.listed[i]));
			}
		}
	}
	WriteGatheredLines();
}
