/*
 * Runs the applier's command loop in checksum mode, with an observer that feeds two edition checks
 * and the change summary. The observer receives only a command and its bytes, so its results go
 * into globals. Each dry run restarts them, and OldEditionHolds reads what the last one left, so
 * it must come after a run.
 */
#include "tools/check/dry_run.h"

#include "apply/edition.h"
#include "apply/observe.h"
#include "apply/report.h"
#include "platform/dos/dos.h"

EditionCheck OldEditionCheck;
EditionCheck NewEditionCheck;
ChangeSummary Changes;

namespace
{

void Observe(char command, const uint8_t *bytes, std::size_t count)
{
	// Added lines belong to the new edition alone and deleted ones to the old; a copied line
	// passes both tests and enters both checksums.
	if (command != 'A') {
		FeedEditionCheck(OldEditionCheck, bytes, count);
	}
	if (command != 'D') {
		FeedEditionCheck(NewEditionCheck, bytes, count);
	}
	TakeCommandLines(Changes, command, bytes, count);
}

} // namespace

ApplyOutcome DryRunApply(const String255 &diff_name, const String255 &list_name, bool for_report)
{
	BeginEditionCheck(OldEditionCheck, DayOfName(list_name.view().data(), list_name.size()),
	                  EditionScope::ChecksumOnly);
	BeginEditionCheck(NewEditionCheck, DayOfName(diff_name.view().data(), diff_name.size()),
	                  EditionScope::ChecksumOnly);
	BeginChanges(Changes);
	if (for_report) {
		ReportNodes.clear();
		Changes.each = &GatherReportNode;
		Changes.count_listed = true;
	}
	EditionMode = EditionTarget::Checksum;
	ObserveCommandLines = &Observe;
	const ApplyOutcome outcome = ApplyCommands(diff_name, list_name, IoPolicy::Stop);
	// Both globals go back whatever the outcome, or a later real apply would still be observed and
	// write no file.
	ObserveCommandLines = nullptr;
	EditionMode = EditionTarget::File;
	// A missing checksum or day number becomes a fault only on ending, so a verdict taken earlier
	// would miss it.
	EndEditionCheck(OldEditionCheck);
	EndEditionCheck(NewEditionCheck);
	EndChanges(Changes);
	return outcome;
}

bool OldEditionHolds(const String255 &list_name)
{
	if (VerdictOf(OldEditionCheck) != EditionVerdict::Verified) {
		return false;
	}
	dos::SearchRecord record;
	if (dos::FindFirst(list_name.view(), dos::FileSearchMask, record) != dos::Error::None) {
		return false;
	}
	const uint64_t size = record.Size();
	// With 1000 bytes fed, a file of 1000 or 1001 bytes passes and one of 1002 does not.
	return size == OldEditionCheck.bytes_fed || size == OldEditionCheck.bytes_fed + 1;
}
