#include "tools/check/dry_run.h"

#include "apply/edition.h"
#include "apply/observe.h"

EditionCheck NewEditionCheck;
ChangeSummary Changes;

namespace
{

void Observe(char command, const uint8_t *bytes, std::size_t count)
{
	if (command != 'D') {
		FeedEditionCheck(NewEditionCheck, bytes, count);
	}
	TakeCommandLines(Changes, command, bytes, count);
}

} // namespace

ApplyOutcome DryRunApply(const String255 &diff_name, const String255 &list_name)
{
	BeginEditionCheck(NewEditionCheck, DayOfName(diff_name.view().data(), diff_name.size()));
	BeginChanges(Changes);
	EditionMode = EditionTarget::Checksum;
	ObserveCommandLines = &Observe;
	const ApplyOutcome outcome = ApplyCommands(diff_name, list_name, IoPolicy::Stop);
	ObserveCommandLines = nullptr;
	EditionMode = EditionTarget::File;
	EndEditionCheck(NewEditionCheck);
	EndChanges(Changes);
	return outcome;
}
