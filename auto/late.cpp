// The record of late nodediffs kept in the inbound directory: KORVEL.LAT in the home.
#include "auto/late.h"

#include "auto/seen.h"
#include "fileutil/strings.h"
#include "runlog/runlog.h"

#include <string>

namespace
{

// As KORVEL.LAT held them at the start of the run, and what this run keeps.
SeenFile Known[MaxLateFiles];
std::size_t KnownCount = 0;
bool KnownRead = false;
SeenFile Kept[MaxLateFiles];
std::size_t KeptCount = 0;

String255 RecordPath()
{
	return InDirectory(HomeDir, String255("KORVEL.LAT"));
}

void ReadKnown()
{
	if (KnownRead) {
		return;
	}
	KnownRead = true;
	ReadSeenFiles(RecordPath(), Known, MaxLateFiles, KnownCount);
}

void Keep(const SeenFile &f)
{
	for (std::size_t i = 0; i < KeptCount; ++i) {
		if (Kept[i].name == f.name) {
			Kept[i] = f;
			return;
		}
	}
	if (KeptCount < MaxLateFiles) {
		Kept[KeptCount++] = f;
	}
}

} // namespace

bool PassOverNotNeeded(const DiffSectionRecord &section, const dos::SearchRecord &inbound)
{
	if (section.KillDiff) {
		return false;
	}
	ReadKnown();
	const ShortString<12> name = inbound.Name();
	for (std::size_t i = 0; i < KnownCount; ++i) {
		if (SameAsSeen(Known[i], inbound)) {
			Keep(Known[i]);
			LogLine(LogMark::Detail, "passed over " + name.str() + " in " +
			                             ShownPath(InboundDir) +
			                             ": not needed, as an earlier run said");
			return true;
		}
	}
	return false;
}

void RememberNotNeeded(const String255 &inbound_name)
{
	dos::SearchRecord r;
	if (dos::FindFirst((InboundDir + "\\" + inbound_name).view(), dos::FileSearchMask, r) !=
	    dos::Error::None) {
		return;
	}
	Keep(SeenAs(r));
	LogLine(LogMark::Detail, "kept " + inbound_name.str() + " in " + ShownPath(InboundDir) +
	                             ": not needed; not said again while it stays as it is");
}

void SaveNotNeeded()
{
	ReadKnown();
	// A record that held nothing readable is left as it was.
	if (KeptCount == 0 && KnownCount == 0) {
		return;
	}
	const String255 path = RecordPath();
	const uint16_t error = SaveSeenFiles(path, Kept, KeptCount);
	if (KeptCount > 0 && error != 0) {
		LogLine(LogMark::Warning, ShownPath(path) + " cannot be written (DOS error " +
		                              std::to_string(error) +
		                              "): its late nodediffs will be said again");
	}
}
