/*
 * Remembers files between runs as lines of name, size and time, and matches them against what a
 * directory search finds. A SeenRecord holds two tables: before, filled from disk at the first
 * look, and now, filled by KeepSeen during the run. SaveSeen writes now alone, so an entry of
 * before that is not kept again is gone from the file afterwards.
 */
#include "auto/seen.h"

#include "auto/config.h"
#include "fileutil/files.h"
#include "fileutil/replace.h"
#include "fileutil/strings.h"
#include "platform/rtl/rtl.h"

#include <charconv>
#include <string>

namespace
{

// A number of at most 32 bits in decimal digits, no sign.
bool Number(std::string_view text, uint32_t &value)
{
	const char *end = text.data() + text.size();
	const std::from_chars_result r = std::from_chars(text.data(), end, value);
	// from_chars stops at the first character that is no digit, so the pointer must have reached
	// the end: "6154x", or a further field after the time, is refused. A number too large for 32
	// bits sets ec.
	return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

} // namespace

bool ParseSeenLine(std::string_view line, SeenFile &file)
{
	const std::size_t first = line.find(' ');
	const std::size_t second =
	    first == std::string_view::npos ? first : line.find(' ', first + 1);
	// In "NODEDIFF.Z41 6154 1479017600" first is 12 and second is 17, so the size is the four
	// characters from 13 and the time starts at 18. The limit of 12 is the room of SeenFile::name;
	// a line without a space gives npos, which is above it too.
	if (first == 0 || first > 12 || second == std::string_view::npos) {
		return false;
	}
	const std::string_view name = line.substr(0, first);
	for (const char c : name) {
		if (static_cast<uint8_t>(c) <= 0x20 || c == '\\' || c == '/' || c == ':' ||
		    c == '*' || c == '?') {
			return false;
		}
	}
	// Filled apart from the caller's file, which stays untouched when either number is refused.
	SeenFile f;
	if (!Number(line.substr(first + 1, second - first - 1), f.size) ||
	    !Number(line.substr(second + 1), f.date_time)) {
		return false;
	}
	f.name = String255(name);
	file = f;
	return true;
}

String255 SeenLine(const SeenFile &file)
{
	return String255(file.name.str() + " " + std::to_string(file.size) + " " +
	                 std::to_string(file.date_time));
}

SeenFile SeenAs(const dos::SearchRecord &found)
{
	SeenFile f;
	f.name = found.Name();
	f.size = found.Size();
	f.date_time = found.DateTime();
	return f;
}

bool SameAsSeen(const SeenFile &file, const dos::SearchRecord &found)
{
	return file.name == found.Name() && file.size == found.Size() &&
	       file.date_time == found.DateTime();
}

void ReadSeenFiles(const String255 &path, SeenFile *table, std::size_t max, std::size_t &count)
{
	count = 0;
	rtl::TextFile f;
	rtl::Assign(f, path.view());
	f.line_feed_ends_line = true;
	rtl::Reset(f);
	if (f.mode != rtl::FileMode::Input) {
		rtl::TakeIoError();
		return;
	}
	while (!rtl::Eof(f) && rtl::PendingIoError() == 0 && count < max) {
		String255 line;
		rtl::ReadLn(f, line);
		// A refused line leaves count as it is, so the next good line takes the same slot and the
		// table has no gaps.
		if (rtl::PendingIoError() == 0 && ParseSeenLine(line.view(), table[count])) {
			++count;
		}
	}
	rtl::TakeIoError();
	rtl::Close(f);
	rtl::TakeIoError();
}

uint16_t SaveSeenFiles(const String255 &path, const SeenFile *table, std::size_t count)
{
	// A missing file reads back as no entries, so an empty record needs no file.
	if (count == 0) {
		if (FileIsPresent(path)) {
			DeleteMatching(path);
		}
		return 0;
	}
	std::string text;
	for (std::size_t i = 0; i < count; ++i) {
		text += SeenLine(table[i]).str() + "\r\n";
	}
	return ReplaceWhole(path, text);
}

String255 SeenRecordPath(const SeenRecord &record)
{
	return InDirectory(HomeDir, String255(record.file_name));
}

void ReadSeenBefore(SeenRecord &record)
{
	if (!record.read) {
		// Set before the reading, so a record file that cannot be read counts as empty for the
		// whole run and is not tried again.
		record.read = true;
		ReadSeenFiles(SeenRecordPath(record), record.before, record.max,
		              record.before_count);
	}
}

const SeenFile *SeenBefore(SeenRecord &record, const dos::SearchRecord &found)
{
	ReadSeenBefore(record);
	for (std::size_t i = 0; i < record.before_count; ++i) {
		if (SameAsSeen(record.before[i], found)) {
			return &record.before[i];
		}
	}
	return nullptr;
}

void KeepSeen(SeenRecord &record, const SeenFile &file)
{
	for (std::size_t i = 0; i < record.now_count; ++i) {
		if (record.now[i].name == file.name) {
			record.now[i] = file;
			return;
		}
	}
	if (record.now_count < record.max) {
		record.now[record.now_count++] = file;
	}
}

bool KeepSeenInbound(SeenRecord &record, const String255 &inbound_name)
{
	dos::SearchRecord r;
	if (dos::FindFirst((InboundDir + "\\" + inbound_name).view(), dos::FileSearchMask, r) !=
	    dos::Error::None) {
		return false;
	}
	KeepSeen(record, SeenAs(r));
	return true;
}

uint16_t SaveSeen(const SeenRecord &record)
{
	return SaveSeenFiles(SeenRecordPath(record), record.now, record.now_count);
}
