// The record of late nodediffs kept in the inbound directory: KORVEL.LAT in the home.
#include "auto/late.h"

#include "auto/seen.h"
#include "runlog/runlog.h"

#include <string>

namespace
{

// As KORVEL.LAT held them at the start of the run, and what this run keeps.
SeenFile Known[MaxLateFiles];
SeenFile Kept[MaxLateFiles];
SeenRecord Late{.file_name = "KORVEL.LAT", .max = MaxLateFiles, .before = Known, .now = Kept};

} // namespace

bool PassOverNotNeeded(const DiffSectionRecord &section, const dos::SearchRecord &inbound)
{
	if (section.KillDiff) {
		return false;
	}
	const SeenFile *known = SeenBefore(Late, inbound);
	if (known == nullptr) {
		return false;
	}
	KeepSeen(Late, *known);
	LogLine(LogMark::Detail, "passed over " + inbound.Name().str() + " in " +
	                             ShownPath(InboundDir) +
	                             ": not needed, as an earlier run said");
	return true;
}

void RememberNotNeeded(const String255 &inbound_name)
{
	if (!KeepSeenInbound(Late, inbound_name)) {
		return;
	}
	LogLine(LogMark::Detail, "kept " + inbound_name.str() + " in " + ShownPath(InboundDir) +
	                             ": not needed; not said again while it stays as it is");
}

void SaveNotNeeded()
{
	ReadSeenBefore(Late);
	// A record that held nothing readable is left as it was.
	if (Late.now_count == 0 && Late.before_count == 0) {
		return;
	}
	const uint16_t error = SaveSeen(Late);
	if (Late.now_count > 0 && error != 0) {
		LogLine(LogMark::Warning,
		        ShownPath(SeenRecordPath(Late)) + " cannot be written (DOS error " +
		            std::to_string(error) + "): its late nodediffs will be said again");
	}
}
