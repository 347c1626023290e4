/*
 * Builds the tables of editions and nodediffs found in a directory and links them by comparing
 * first lines. ReadChainFiles empties the tables, has ReadKind fill them, and sorts the editions
 * newest first by the age worked out from their first lines. FindNextDiff then searches the
 * nodediffs for the edition reached; it marks nothing, so the caller must set used on the one it
 * takes.
 */
#include "tools/check/chain.h"

#include "apply/select.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"
#include "tools/check/edition.h"

#include <algorithm>
#include <string_view>

namespace
{

String255 FirstLineOf(const String255 &path)
{
	rtl::TextFile f;
	String255 line;
	rtl::Assign(f, path.view());
	rtl::Reset(f);
	if (rtl::TakeIoError() == 0) {
		rtl::ReadLn(f, line);
		rtl::Close(f);
	}
	// Clears what reading or closing left behind, so that it is not taken for the error of a later
	// file operation. A file that cannot be opened gives an empty line.
	rtl::TakeIoError();
	return line;
}

// The numbered files of one base name into the table.
uint16_t ReadKind(const String255 &dir, const char *pattern, ChainFile *table, std::size_t &count,
                  bool &more)
{
	dos::SearchRecord record;
	dos::Error e =
	    dos::FindFirst(InDirectory(dir, pattern).view(), dos::FileSearchMask, record);
	// Finding no file is not a failure: the count stays as it was and 0 is returned.
	if (e != dos::Error::None && e != dos::Error::NoMoreFiles &&
	    e != dos::Error::FileNotFound) {
		return dos::ToNumber(e);
	}
	for (; e == dos::Error::None; e = dos::FindNext(record)) {
		const ShortString<12> name = record.Name();
		const String255 ext = ExtensionOf(name);
		if (ext.empty() || !IsAllDigits(ext)) {
			continue;
		}
		if (count == MaxChainFiles) {
			more = true;
			continue;
		}
		ChainFile &f = table[count++];
		f.name = name;
		f.first_line = FirstLineOf(InDirectory(dir, name));
		f.date_time = record.DateTime();
		f.age = AgeOfFirstLine(f.first_line, DayOfName(name.view().data(), name.size()));
		f.used = false;
	}
	return 0;
}

} // namespace

String255 InDirectory(const String255 &dir, const String255 &name)
{
	// The empty case must come first, as the last character is read next. C: gets no backslash,
	// which keeps the path relative to that drive's current directory.
	if (dir.empty()) {
		return name;
	}
	const char last = dir[dir.size() - 1];
	return last == '\\' || last == ':' ? dir + name : dir + "\\" + name;
}

// Gives year times 1000 plus day, so ages compare as plain numbers: a line with 2001 and Day
// number 334 gives 2001334. Without a year the result is below 1000 for a fallback day below 1000.
int32_t AgeOfFirstLine(const String255 &line, int32_t fallback_day)
{
	const std::string_view text = line.view();
	int32_t year = 0;
	for (std::size_t i = 0; i + 4 <= text.size() && year == 0; ++i) {
		const bool starts = i == 0 || text[i - 1] < '0' || text[i - 1] > '9';
		std::size_t n = 0;
		while (i + n < text.size() && text[i + n] >= '0' && text[i + n] <= '9') {
			++n;
		}
		if (starts && n == 4) {
			const int32_t value = (text[i] - '0') * 1000 + (text[i + 1] - '0') * 100 +
			                      (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
			if (value >= 1980 && value <= 2107) {
				year = value;
			}
		}
		i += n;
	}
	int32_t day = fallback_day;
	const std::size_t at = text.find("Day number");
	if (at != std::string_view::npos) {
		std::size_t p = at + 10;
		while (p < text.size() && text[p] == ' ') {
			++p;
		}
		int32_t value = 0;
		std::size_t n = 0;
		// At most three digits are taken, so the day cannot run over into the year's thousands.
		while (p + n < text.size() && n < 3 && text[p + n] >= '0' && text[p + n] <= '9') {
			value = value * 10 + (text[p + n] - '0');
			++n;
		}
		if (n > 0) {
			day = value;
		}
	}
	return year * 1000 + std::max(day, 0);
}

uint16_t ReadChainFiles(const String255 &dir, ChainFiles &files)
{
	files.edition_count = 0;
	files.diff_count = 0;
	files.more = false;
	const uint16_t error =
	    ReadKind(dir, "NODELIST.*", files.editions, files.edition_count, files.more);
	if (error != 0) {
		return error;
	}
	ReadKind(dir, "NODEDIFF.*", files.diffs, files.diff_count, files.more);
	std::stable_sort(files.editions, files.editions + files.edition_count,
	                 [](const ChainFile &a, const ChainFile &b) {
		                 return a.age != b.age ? a.age > b.age : a.date_time > b.date_time;
	                 });
	return 0;
}

int FindNextDiff(const ChainFiles &files, const String255 &first_line, int &second)
{
	int found = -1;
	second = -1;
	for (std::size_t i = 0; i < files.diff_count; ++i) {
		if (files.diffs[i].used || files.diffs[i].first_line != first_line) {
			continue;
		}
		// A second match means a fork in the chain; the search stops there, since one rival is
		// enough for the caller to tell.
		if (found >= 0) {
			second = static_cast<int>(i);
			break;
		}
		found = static_cast<int>(i);
	}
	return found;
}
