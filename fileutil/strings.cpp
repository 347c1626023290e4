/*
 * Cuts and tests names and paths and reads numbers out of text, keeping no state between calls.
 * The cutting operations find a 1-based position with FirstPos or LastPos, where 0 means not
 * found, and pass it to Slice, which does the bounds checks for them. The name tests are built on
 * those cuts: they take the file name first and then split it at its dot. The number readers go
 * through their text once and refuse a value before it can overflow.
 */
#include "fileutil/strings.h"

#include "platform/base/ascii.h"

#include <cstddef>

namespace
{

// 1-based position of the first c in s, 0 when there is none.
std::size_t FirstPos(const String255 &s, uint8_t c)
{
	for (std::size_t i = 1; i <= s.size(); ++i) {
		if (s.At(i) == c) {
			return i;
		}
	}
	return 0;
}

// 1-based position of the last c in s, 0 when there is none.
std::size_t LastPos(const String255 &s, uint8_t c)
{
	// The index is unsigned, so the loop must end at 1; a test for i >= 0 would hold forever.
	for (std::size_t i = s.size(); i >= 1; --i) {
		if (s.At(i) == c) {
			return i;
		}
	}
	return 0;
}

// Characters from 1-based position from for count characters, as far as s reaches.
String255 Slice(const String255 &s, std::size_t from, std::size_t count)
{
	// Callers rely on this for a cut that begins just past the end: "NAME." has its dot at 5,
	// ExtensionOf asks for position 6 of 5 characters and gets an empty text.
	if (from < 1 || from > s.size()) {
		return String255();
	}
	return String255(s.view().substr(from - 1, count));
}

int HexDigitValue(uint8_t c)
{
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	return -1;
}

} // namespace

String255 UpperCase(String255 s)
{
	for (std::size_t i = 1; i <= s.size(); ++i) {
		s.Set(i, static_cast<uint8_t>(platform::UpperAscii(static_cast<char>(s.At(i)))));
	}
	return s;
}

String255 RemoveSpaces(String255 s)
{
	String255 r;
	for (std::size_t i = 1; i <= s.size(); ++i) {
		if (s.At(i) != ' ') {
			r.Append(static_cast<char>(s.At(i)));
		}
	}
	return r;
}

String255 TrimLeadingSpaces(String255 s)
{
	std::size_t i = 1;
	while (i <= s.size() && s.At(i) == ' ') {
		++i;
	}
	return Slice(s, i, s.size());
}

String255 CopyRange(String255 s, uint8_t a, uint8_t b)
{
	if (b < a) {
		return String255();
	}
	const std::size_t count = static_cast<std::size_t>(b - a) + 1;
	// The count is taken before position 0 becomes 1, so 0 to 3 gives four characters, the same as
	// 1 to 4.
	return Slice(s, a == 0 ? 1 : a, count);
}

String255 NameWithoutExt(String255 s)
{
	const std::size_t dot = FirstPos(s, '.');
	return dot == 0 ? s : Slice(s, 1, dot - 1);
}

String255 ExtensionOf(String255 s)
{
	const std::size_t dot = FirstPos(s, '.');
	return dot == 0 ? s : Slice(s, dot + 1, s.size());
}

bool HasArchiveName(const String255 &name)
{
	// The directory goes first, since a dot in it would otherwise be taken for the start of the
	// extension.
	const String255 file = FileNameOf(name);
	// ExtensionOf returns the whole text when there is no dot, so a bare "Z41" would pass without
	// this test.
	if (file.view().find('.') == std::string_view::npos) {
		return false;
	}
	const String255 ext = ExtensionOf(file);
	const auto digit = [&](std::size_t i) { return ext.At(i) >= '0' && ext.At(i) <= '9'; };
	// Clearing bit 0x20 turns a small ASCII letter into its capital, so one range test covers both
	// cases.
	const char letter = static_cast<char>(ext.At(1) & ~0x20);
	return ext.size() == 3 && letter >= 'A' && letter <= 'Z' && digit(2) && digit(3);
}

bool IsDosDeviceName(const String255 &name)
{
	const String255 base = UpperCase(NameWithoutExt(FileNameOf(name)));
	for (const std::string_view device : {"NUL", "CON", "AUX", "PRN", "COM1", "COM2", "COM3",
	                                      "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"}) {
		if (base.view() == device) {
			return true;
		}
	}
	return false;
}

String255 DirectoryOf(String255 s)
{
	// Without a backslash the count is 0 and the slice is empty.
	return Slice(s, 1, LastPos(s, '\\'));
}

String255 FileNameOf(String255 s)
{
	const std::size_t slash = LastPos(s, '\\');
	return slash == 0 ? s : Slice(s, slash + 1, s.size());
}

String255 InDirectory(const String255 &dir, const String255 &name)
{
	if (dir.empty()) {
		return name;
	}
	const char last = dir[dir.size() - 1];
	return last == '\\' || last == ':' ? dir + name : dir + "\\" + name;
}

std::size_t FileNamePos(const String255 &s)
{
	std::size_t pos = 1;
	for (std::size_t i = 1; i <= s.size(); ++i) {
		const uint8_t c = s.At(i);
		if (c == '\\' || c == '/' || c == ':') {
			// Later separators overwrite earlier ones: "C:\DIR\A.TXT" gives 3, 4 and finally 8. A
			// path ending in a separator gives its size plus 1.
			pos = i + 1;
		}
	}
	return pos;
}

int32_t TextToNumber(std::string_view s)
{
	std::size_t i = 0;
	const std::size_t n = s.size();
	while (i < n && s[i] == ' ') {
		++i;
	}
	bool negative = false;
	if (i < n && (s[i] == '+' || s[i] == '-')) {
		negative = s[i] == '-';
		++i;
	}
	if (i < n && s[i] == '$') {
		++i;
		if (i >= n) {
			return 0;
		}
		uint64_t value = 0;
		for (; i < n; ++i) {
			const int digit = HexDigitValue(static_cast<uint8_t>(s[i]));
			if (digit < 0) {
				return 0;
			}
			value = value * 16 + static_cast<uint64_t>(digit);
			// Checked after each digit, so value never exceeds 32 bits before the next
			// multiplication and the 64-bit sum cannot wrap, however long the text.
			if (value > 0xFFFFFFFFu) {
				return 0;
			}
		}
		// The 32-bit pattern, negated in 32 bits (so -$80000000 stays -2147483648).
		uint32_t pattern = static_cast<uint32_t>(value);
		if (negative) {
			pattern = 0u - pattern;
		}
		return static_cast<int32_t>(pattern);
	}
	if (i >= n) {
		return 0;
	}
	// Up to 2147483648, the magnitude of the most negative value; beyond is out of range.
	constexpr uint64_t limit = 2147483648u;
	uint64_t value = 0;
	for (; i < n; ++i) {
		const char c = s[i];
		if (c < '0' || c > '9') {
			return 0;
		}
		value = value * 10 + static_cast<uint64_t>(c - '0');
		if (value > limit) {
			return 0;
		}
	}
	if (negative) {
		// Negated in 64 bits because 2147483648 does not fit a signed 32-bit integer until it is
		// negative.
		return static_cast<int32_t>(-static_cast<int64_t>(value));
	}
	// The loop lets this magnitude through for the negative case only; without a minus sign it is
	// out of range.
	if (value == limit) {
		return 0;
	}
	return static_cast<int32_t>(value);
}

bool DigitsValue(std::string_view digits, std::size_t max_digits, uint32_t &value)
{
	// Nine digits reach at most 999999999, which fits 32 bits, so the loop needs no overflow test
	// even when max_digits is larger.
	if (digits.empty() || digits.size() > max_digits || digits.size() > 9) {
		return false;
	}
	uint32_t n = 0;
	for (const char c : digits) {
		if (c < '0' || c > '9') {
			return false;
		}
		n = n * 10 + static_cast<uint32_t>(c - '0');
	}
	// Stored only after every character has passed, so a refused text leaves the caller's value
	// unchanged.
	value = n;
	return true;
}

int32_t TextToNumber(String255 s)
{
	return TextToNumber(s.view());
}
