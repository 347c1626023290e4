#include "auto/refused.h"

#include "auto/seen.h"

namespace
{

// As KORVEL.REF held them at the start of the run, and what this run refused.
SeenFile Before[MaxRefusedFiles];
SeenFile Now[MaxRefusedFiles];
SeenRecord Refused{.file_name = "KORVEL.REF", .max = MaxRefusedFiles, .before = Before, .now = Now};

} // namespace

bool RefusedBefore(const dos::SearchRecord &found)
{
	return SeenBefore(Refused, found) != nullptr;
}

void NoteRefused(const dos::SearchRecord &found)
{
	KeepSeen(Refused, SeenAs(found));
}

void NoteRefused(const String255 &inbound_name)
{
	KeepSeenInbound(Refused, inbound_name);
}

void SaveRefused()
{
	// A record that cannot be written leaves the last run's: what it names is looked at
	// after the others once more.
	SaveSeen(Refused);
}
