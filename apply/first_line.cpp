// Reading an edition's first line: year and day number.
#include "apply/first_line.h"

#include "fileutil/strings.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <cstdio>

namespace
{

bool IsDigit(char ch)
{
	return ch >= '0' && ch <= '9';
}

} // namespace

// Takes three digits at most, after any blanks: "Day number 045" gives 45. Without the words, or
// without a digit after them, the result is -1, which keeps "no day" apart from day 0.
int32_t DayOfFirstLine(std::string_view line)
{
	const std::size_t at = line.find("Day number");
	if (at == std::string_view::npos) {
		return -1;
	}
	std::size_t p = at + 10;
	while (p < line.size() && line[p] == ' ') {
		++p;
	}
	int32_t value = 0;
	std::size_t n = 0;
	while (p + n < line.size() && n < 3 && IsDigit(line[p + n])) {
		value = value * 10 + (line[p + n] - '0');
		++n;
	}
	return n > 0 ? value : -1;
}

namespace
{

// The year of the line's date: its first four-digit number from 1980 to 2107; 0 when it
// has none.
int32_t YearOfFirstLine(std::string_view line)
{
	for (std::size_t i = 0; i + 4 <= line.size(); ++i) {
		const bool starts = i == 0 || !IsDigit(line[i - 1]);
		std::size_t n = 0;
		// Runs of digits are measured whole and then skipped, so four digits inside a longer
		// number are never taken for a year.
		while (i + n < line.size() && IsDigit(line[i + n])) {
			++n;
		}
		if (starts && n == 4) {
			const int32_t value = (line[i] - '0') * 1000 + (line[i + 1] - '0') * 100 +
			                      (line[i + 2] - '0') * 10 + (line[i + 3] - '0');
			if (value >= 1980 && value <= 2107) {
				return value;
			}
		}
		i += n;
	}
	return 0;
}

} // namespace

// Year and day become one number that compares in date order: day 124 of 2007 gives 2007124.
// Without a year only the day remains, which IsDatedAge tells apart by size.
int32_t AgeOfFirstLine(const String255 &line, int32_t fallback_day)
{
	const int32_t day = DayOfFirstLine(line.view());
	return YearOfFirstLine(line.view()) * 1000 + std::max(day >= 0 ? day : fallback_day, 0);
}

bool IsDatedAge(int32_t age)
{
	return age >= 1980 * 1000;
}

// Undated ages never lead back, because day numbers alone start again each year: 363 to 5 may be a
// step forward, as 2006363 to 2007005 shows. An equal age does count as leading back.
bool LeadsBack(int32_t from, int32_t to)
{
	return IsDatedAge(from) && IsDatedAge(to) && to <= from;
}

bool IsNewer(int32_t age, int32_t than)
{
	return IsDatedAge(age) && IsDatedAge(than) && age > than;
}

std::string DayText(const String255 &first_line)
{
	const int32_t day = DayOfFirstLine(first_line.view());
	const int32_t year = YearOfFirstLine(first_line.view());
	if (day < 0) {
		return std::string();
	}
	char digits[4];
	std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(day % 1000));
	return "day " + std::string(digits) + (year > 0 ? " of " + std::to_string(year) : "");
}

std::string NeedsText(const String255 &diff_name, const String255 &first_line)
{
	const std::string day = DayText(first_line);
	return FileNameOf(diff_name).str() + " needs " +
	       (day.empty() ? std::string("an edition that is not here") : "the edition of " + day);
}

int32_t DayOfName(const char *name, std::size_t length)
{
	const std::string_view n(name, length);
	// The directory part goes first, so that a dot in a directory's name is not taken for the
	// extension's.
	const std::size_t slash = n.find_last_of("\\/:");
	const std::string_view file = slash == std::string_view::npos ? n : n.substr(slash + 1);
	const std::size_t dot = file.find('.');
	if (dot == std::string_view::npos) {
		return -1;
	}
	uint32_t value = 0;
	return DigitsValue(file.substr(dot + 1), 3, value) ? static_cast<int32_t>(value) : -1;
}

String255 ReadFirstLine(const String255 &path)
{
	rtl::TextFile f;
	String255 line;
	rtl::Assign(f, path.view());
	rtl::Reset(f);
	if (rtl::TakeIoError() == 0) {
		rtl::ReadLn(f, line);
		rtl::Close(f);
	}
	// Discards an error of the read or the close, so none stays pending for the caller.
	rtl::TakeIoError();
	return line;
}

bool NewerEditionAt(const String255 &path, const String255 &new_first_line,
                    String255 &newer_first_line)
{
	newer_first_line = ReadFirstLine(path);
	const int32_t day = DayOfName(path.view().data(), path.size());
	return !newer_first_line.empty() &&
	       IsNewer(AgeOfFirstLine(newer_first_line, day), AgeOfFirstLine(new_first_line, day));
}

std::string NewerEditionText(const String255 &path, const String255 &newer_first_line,
                             const std::string &what, const String255 &new_first_line)
{
	return "  " + FileNameOf(path).str() + " is of " + DayText(newer_first_line) +
	       ", newer than " + what + ", of " + DayText(new_first_line) + ": not replaced.";
}

bool HasBareLineFeeds(const String255 &first_line)
{
	return first_line.view().find('\n') != std::string_view::npos;
}

std::string BareLineFeedsText(const String255 &name)
{
	return "  " + FileNameOf(name).str() + " has line feeds alone as its line ends, not CR LF";
}

// Finds the new edition's first line without applying the diff, from the first A or C that has a
// count. An A brings the line itself. A C copies old_first_line, but only if no D came before it;
// after a D the copied line is a later one of the old edition, unknown here, and the result is
// empty.
String255 FirstLineGivenBy(const String255 &diff_path, const String255 &old_first_line)
{
	rtl::TextFile f;
	String255 line;
	String255 result;
	rtl::Assign(f, diff_path.view());
	rtl::Reset(f);
	if (rtl::TakeIoError() != 0) {
		return result;
	}
	int32_t dropped = 0;
	while (!rtl::Eof(f) && rtl::PendingIoError() == 0) {
		rtl::ReadLn(f, line);
		const char command = line.empty() ? '\0' : line[0];
		const int32_t count =
		    command == '\0' ? 0 : TextToNumber(String255(line.view().substr(1)));
		if (count < 1) {
			continue;
		}
		if (command == 'A') {
			rtl::ReadLn(f, result);
			break;
		}
		if (command == 'C') {
			result = dropped == 0 ? old_first_line : String255();
			break;
		}
		if (command == 'D') {
			dropped += count;
		}
	}
	rtl::Close(f);
	// An error on the way also empties the result, so a line read only in part is not passed on.
	if (rtl::TakeIoError() != 0) {
		result = String255();
	}
	return result;
}
