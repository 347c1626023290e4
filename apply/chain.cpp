// The numbered editions and nodediffs of a directory with their first lines, and the
// order of a chain.
#include "apply/chain.h"

#include "apply/first_line.h"
#include "apply/select.h"
#include "apply/verify.h"
#include "apply/whole_file.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"

#include <algorithm>
#include <string>

namespace
{

// An edition file's sum; a Ctrl-Z is held back until more bytes show it was not the last.
struct FileSum {
	EditionSum sum;
	bool ctrl_z_held = false;
};

// Split input gives the same sum as whole input: "AB" 1A then "C" feeds "AB", then the held 1A,
// then "C". One still held when the file ends is never fed, so a closing Ctrl-Z stays out of the
// sum.
void FeedFileSum(void *context, const uint8_t *bytes, std::size_t count)
{
	constexpr uint8_t CtrlZ = 0x1A;
	auto &f = *static_cast<FileSum *>(context);
	// An empty block has no last byte to look at and must leave a held Ctrl-Z held.
	if (count == 0) {
		return;
	}
	if (f.ctrl_z_held) {
		FeedEditionSum(f.sum, &CtrlZ, 1);
	}
	f.ctrl_z_held = bytes[count - 1] == CtrlZ;
	FeedEditionSum(f.sum, bytes, f.ctrl_z_held ? count - 1 : count);
}

} // namespace

// Appends at table[count] and only ever sets more, so the caller clears both first. Returns 0 or
// the DOS error of the first search.
uint16_t ReadNumberedFiles(const String255 &dir, const String255 &base, ChainFile *table,
                           std::size_t &count, bool &more)
{
	dos::SearchRecord record;
	dos::Error e =
	    dos::FindFirst(InDirectory(dir, base + ".*").view(), dos::FileSearchMask, record);
	// A directory without a match is an empty result, not an error.
	if (e != dos::Error::None && e != dos::Error::NoMoreFiles &&
	    e != dos::Error::FileNotFound) {
		return dos::ToNumber(e);
	}
	for (; e == dos::Error::None; e = dos::FindNext(record)) {
		const ShortString<12> name = record.Name();
		const String255 ext = ExtensionOf(name);
		// NODELIST.339 is taken, NODELIST.Z39 is not; the number of digits is not checked here.
		if (ext.empty() || !IsAllDigits(ext)) {
			continue;
		}
		// Exactly MaxChainFiles files still fit; more is set by the first numbered file beyond
		// them.
		if (count == MaxChainFiles) {
			more = true;
			continue;
		}
		ChainFile &f = table[count++];
		f = ChainFile{};
		f.name = name;
		f.first_line = ReadFirstLine(InDirectory(dir, name));
		f.date_time = record.DateTime();
		f.age = AgeOfFirstLine(f.first_line, DayOfName(name.view().data(), name.size()));
	}
	return 0;
}

namespace
{

// Sorts editions newest first: by age, then by file date.
void SortNewestFirst(ChainFile *table, std::size_t count)
{
	std::stable_sort(table, table + count, [](const ChainFile &a, const ChainFile &b) {
		return a.age != b.age ? a.age > b.age : a.date_time > b.date_time;
	});
}

} // namespace

// sum is filled even when the read fails, so it counts only when this returns true.
bool SumEditionFile(const String255 &path, EditionSum &sum)
{
	FileSum file;
	BeginEditionSum(file.sum);
	const bool read = ReadWholeFile(path, &FeedFileSum, &file) == 0;
	sum = file.sum;
	return read;
}

EditionState EditionFileState(const String255 &path, String255 &first_line)
{
	first_line = ReadFirstLine(path);
	uint16_t stated = 0;
	switch (StatedChecksum(first_line, stated)) {
	case StatedSum::None:
		// No checksum stated: an empty first line, which an unreadable file also gives, counts as
		// damage.
		return first_line.empty() ? EditionState::Damaged : EditionState::Unclaimed;
	case StatedSum::Wrong:
		return EditionState::Damaged;
	case StatedSum::Number:
		break;
	}
	EditionSum sum;
	const bool holds = SumEditionFile(path, sum) && sum.first_line_done && sum.crc == stated;
	return holds ? EditionState::Verified : EditionState::Damaged;
}

uint16_t ReadChainFiles(const String255 &dir, ChainFiles &files)
{
	files.edition_count = 0;
	files.diff_count = 0;
	files.more = false;
	const uint16_t error =
	    ReadNumberedFiles(dir, "NODELIST", files.editions, files.edition_count, files.more);
	if (error != 0) {
		return error;
	}
	// A failed search here is not reported: the editions then stand with no nodediffs.
	ReadNumberedFiles(dir, "NODEDIFF", files.diffs, files.diff_count, files.more);
	SortNewestFirst(files.editions, files.edition_count);
	return 0;
}

// Returns the first unused match in table order, or -1. With matches at 2, 5 and 7 it returns 2
// and sets second to 5, which tells the caller that the choice is not unique.
int FindNextDiff(const ChainFiles &files, const String255 &first_line, int &second)
{
	int found = -1;
	second = -1;
	for (std::size_t i = 0; i < files.diff_count; ++i) {
		if (files.diffs[i].used || files.diffs[i].first_line != first_line) {
			continue;
		}
		if (found >= 0) {
			second = static_cast<int>(i);
			break;
		}
		found = static_cast<int>(i);
	}
	return found;
}
