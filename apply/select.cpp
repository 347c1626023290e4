// Newest numbered edition: a directory search over "<base>.*" keeps the entry with the
// latest packed date-time among those whose extension is all digits.
#include "apply/select.h"

#include "apply/run_files.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"

#include <string>
#include <string_view>

namespace
{

// The name of the newest numbered entry matching the pattern; empty when none qualifies.
// The packed date-times are compared unsigned, so dates from 2044 on (top bit set) still
// count as the newest; of equal ones the entry the search returns later wins. The pattern
// is used whole: a pattern cut short would name other files in another directory, and one
// longer than DOS takes finds nothing.
ShortString<12> NewestNumbered(std::string_view pattern)
{
	ShortString<12> best_name;
	uint32_t best_time = 0;
	dos::SearchRecord record;
	for (dos::Error e = dos::FindFirst(pattern, dos::FileSearchMask, record);
	     e == dos::Error::None; e = dos::FindNext(record)) {
		const ShortString<12> name = record.Name();
		if (IsAllDigits(ExtensionOf(name)) && record.DateTime() >= best_time) {
			best_time = record.DateTime();
			best_name = name;
		}
	}
	return best_name;
}

} // namespace

bool IsAllDigits(const String255 &s)
{
	for (std::size_t i = 0; i < s.size(); ++i) {
		if (s[i] < '0' || s[i] > '9') {
			return false;
		}
	}
	return true;
}

void SelectNewestNodelist()
{
	ListName = NewestNumbered("NODELIST.*");
}

void SelectNewestNodediff()
{
	DiffName = NewestNumbered("NODEDIFF.*");
}

void SelectNewestTargetList(String255 base)
{
	const std::string dir = NodelistDir.str() + "\\";
	const ShortString<12> name = NewestNumbered(dir + base.str() + ".*");
	// A path that does not fit ListName would be cut to another name: none is chosen.
	const bool fits = dir.size() + name.size() <= String255::capacity;
	ListName = name.empty() || !fits ? String255() : String255(dir + name.str());
}
