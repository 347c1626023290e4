#include "fileutil/files.h"

#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"

#include <cstddef>

namespace
{

// The directory part that makes a found name into a path: the text up to the last "\",
// or a bare drive prefix ("D:*.BAK"), so a match found on another drive is deleted there
// and not in the current directory.
String255 SearchPrefixOf(const String255 &pattern)
{
	String255 dir = DirectoryOf(pattern);
	if (dir.empty() && pattern.size() >= 2 && pattern.At(2) == ':') {
		dir = CopyRange(pattern, 1, 2);
	}
	return dir;
}

} // namespace

bool FileIsPresent(String255 name)
{
	bool found = false;
	dos::SearchRecord record;
	for (int attempt = 0; attempt < 3 && !found; ++attempt) {
		found =
		    dos::FindFirst(name.view(), dos::FileSearchMask, record) == dos::Error::None;
	}
	rtl::TakeIoError();
	return found;
}

void DeleteMatching(String255 pattern)
{
	rtl::TakeIoError();
	const String255 prefix = SearchPrefixOf(pattern);
	dos::SearchRecord record;
	dos::Error result = dos::FindFirst(pattern.view(), dos::FileSearchMask, record);
	while (result == dos::Error::None) {
		const ShortString<12> name = record.Name();
		// A path too long for a text is passed over: cut short it would name another file.
		if (prefix.size() + name.size() <= String255::capacity) {
			rtl::File f;
			rtl::Assign(f, (prefix + name).view());
			rtl::Erase(f);
			rtl::TakeIoError();
		}
		result = dos::FindNext(record);
	}
	rtl::TakeIoError();
}

void MakeDirChain(String255 path)
{
	if (path.size() > 0 && path.At(path.size()) == '\\') {
		path.SetLength(path.size() - 1);
	}
	const std::size_t n = path.size();
	for (std::size_t i = 1; i <= n; ++i) {
		if (path.At(i) == '\\') {
			rtl::MkDir(path.view().substr(0, i - 1));
			rtl::TakeIoError();
		} else if (i == n) {
			rtl::MkDir(path.view());
			rtl::TakeIoError();
		}
	}
}
