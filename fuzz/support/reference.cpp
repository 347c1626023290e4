/*
 * Works out answers by plain steps, for fuzz targets to compare with the program's own. ReadLn
 * advances pos through the text from call to call, while the two number readers keep no state.
 * Both trim the text, let from_chars parse it and refuse it unless from_chars used every
 * character.
 */
#include "fuzz/support/reference.h"

#include <algorithm>
#include <charconv>

namespace fuzzsupport
{

std::string ReferenceText::ReadLn(std::size_t capacity)
{
	std::string line;
	while (!Eof()) {
		const char c = data[pos++];
		if (c == '\n' && line_feed_ends_line) {
			break;
		}
		if (c == '\r') {
			if (pos < data.size() && data[pos] == '\n') {
				++pos;
			}
			break;
		}
		// Characters beyond capacity are dropped but still consumed, so the next call starts at
		// the next line.
		if (line.size() < capacity) {
			line += c;
		}
	}
	return line;
}

int32_t ReferenceNumber(std::string_view s)
{
	s.remove_prefix(std::min(s.size(), s.find_first_not_of(' ')));
	bool negative = false;
	if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
		negative = s[0] == '-';
		s.remove_prefix(1);
	}
	int base = 10;
	if (!s.empty() && s[0] == '$') {
		base = 16;
		s.remove_prefix(1);
	}
	// from_chars takes no sign of its own here; a second sign is malformed.
	if (s.empty() || s[0] == '+' || s[0] == '-') {
		return 0;
	}
	uint64_t value = 0;
	const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
	if (error != std::errc() || end != s.data() + s.size()) {
		return 0;
	}
	if (base == 16) {
		if (value > 0xFFFFFFFFu) {
			return 0;
		}
		// Hexadecimal digits give a bit pattern: "$FFFFFFFF" becomes -1, and "-$1" wraps modulo
		// 2^32 to -1 too.
		const auto pattern = static_cast<uint32_t>(value);
		return static_cast<int32_t>(negative ? 0u - pattern : pattern);
	}
	if (negative) {
		// The magnitude 2147483648 fits only with a minus; negating in 64 bits avoids overflow.
		return value <= 2147483648u ? static_cast<int32_t>(-static_cast<int64_t>(value))
		                            : 0;
	}
	return value <= 2147483647u ? static_cast<int32_t>(value) : 0;
}

} // namespace fuzzsupport

int32_t fuzzsupport::ReferenceStatedChecksum(std::string_view first_line)
{
	const std::size_t colon = first_line.rfind(':');
	if (colon == std::string_view::npos) {
		return -1;
	}
	std::string_view text = first_line.substr(colon + 1);
	const std::size_t first = text.find_first_not_of(' ');
	if (first == std::string_view::npos) {
		return -1;
	}
	text = text.substr(first, text.find_last_not_of(' ') - first + 1);
	// Leading zeros count: "00123" gives 123, but "000123" gives -2.
	if (text.size() > 5) {
		return -2;
	}
	unsigned value = 0;
	const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF ||
	    text.front() == '+' || text.front() == '-') {
		return -2;
	}
	return static_cast<int32_t>(value);
}
