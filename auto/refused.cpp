#include "auto/refused.h"

#include "auto/config.h"
#include "auto/seen.h"
#include "fileutil/strings.h"

#include <string_view>

namespace
{

constexpr std::string_view RefusedFileName = "KORVEL.REF";

SeenFile Before[MaxRefusedFiles];
std::size_t BeforeCount = 0;
bool BeforeRead = false;
SeenFile Now[MaxRefusedFiles];
std::size_t NowCount = 0;

String255 RefusedPath()
{
	return InDirectory(HomeDir, String255(RefusedFileName));
}

} // namespace

bool RefusedBefore(const dos::SearchRecord &found)
{
	if (!BeforeRead) {
		BeforeRead = true;
		ReadSeenFiles(RefusedPath(), Before, MaxRefusedFiles, BeforeCount);
	}
	for (std::size_t i = 0; i < BeforeCount; ++i) {
		if (SameAsSeen(Before[i], found)) {
			return true;
		}
	}
	return false;
}

void NoteRefused(const dos::SearchRecord &found)
{
	if (NowCount == MaxRefusedFiles) {
		return;
	}
	for (std::size_t i = 0; i < NowCount; ++i) {
		if (Now[i].name == found.Name()) {
			return;
		}
	}
	Now[NowCount++] = SeenAs(found);
}

void NoteRefused(const String255 &inbound_name)
{
	dos::SearchRecord r;
	if (NowCount < MaxRefusedFiles &&
	    dos::FindFirst((InboundDir + "\\" + inbound_name).view(), dos::FileSearchMask, r) ==
	        dos::Error::None) {
		NoteRefused(r);
	}
}

void SaveRefused()
{
	// A record that cannot be written leaves the last run's: what it names is looked at
	// after the others once more.
	SaveSeenFiles(RefusedPath(), Now, NowCount);
}
