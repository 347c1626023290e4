/*
 * Reads the keyword and number at the start of a nodelist line, and turns successive lines into
 * zone:net/node addresses. ParseNodeLine looks at one line alone; AddressOf needs the lines in
 * file order, because the context carries the zone and net from earlier lines to later ones.
 */
#include "tools/check/nodeline.h"

#include <cstdio>
#include <string_view>

namespace
{

struct KeywordName {
	std::string_view text;
	Keyword keyword;
};

constexpr KeywordName Keywords[] = {
    {"", Keyword::None},     {"Zone", Keyword::Zone}, {"Region", Keyword::Region},
    {"Host", Keyword::Host}, {"Hub", Keyword::Hub},   {"Pvt", Keyword::Pvt},
    {"Hold", Keyword::Hold}, {"Down", Keyword::Down},
};

} // namespace

// The form is raised step by step, so an early return leaves it naming the first test that failed.
NodeLine ParseNodeLine(const uint8_t *chars, std::size_t length)
{
	NodeLine result;
	const std::string_view line(reinterpret_cast<const char *>(chars), length);
	if (line.empty()) {
		return result;
	}
	if (line.front() == ';') {
		result.form = LineForm::Comment;
		return result;
	}
	const std::size_t comma = line.find(',');
	const std::string_view word = line.substr(0, comma);
	result.form = LineForm::UnknownKeyword;
	for (const KeywordName &k : Keywords) {
		// The match is case-sensitive and needs the comma: "Zone" alone is an unknown keyword,
		// while ",13" matches the empty one.
		if (comma != std::string_view::npos && word == k.text) {
			result.form = LineForm::BadNumber;
			result.keyword = k.keyword;
		}
	}
	if (result.form == LineForm::UnknownKeyword) {
		return result;
	}
	std::string_view digits = line.substr(comma + 1);
	digits = digits.substr(0, digits.find(','));
	// Five digits cannot overflow the 32-bit value; the later test turns away 65536 to 99999.
	if (digits.empty() || digits.size() > 5) {
		return result;
	}
	uint32_t value = 0;
	for (const char ch : digits) {
		if (ch < '0' || ch > '9') {
			return result;
		}
		value = value * 10 + static_cast<uint32_t>(ch - '0');
	}
	if (value > 0xFFFF) {
		return result;
	}
	result.form = LineForm::Node;
	result.number = static_cast<uint16_t>(value);
	return result;
}

// Pass lines of the Node form: a BadNumber line has its keyword too, but its number was never
// parsed. Zone 2, Host 5020 and a plain node 13 give 2:2/0, 2:5020/0 and 2:5020/13.
NodeAddress AddressOf(NodeContext &context, const NodeLine &line)
{
	switch (line.keyword) {
	case Keyword::Zone:
		context.zone = line.number;
		context.net = line.number;
		return {context.zone, context.net, 0};
	case Keyword::Region:
	case Keyword::Host:
		context.net = line.number;
		return {context.zone, context.net, 0};
	default:
		return {context.zone, context.net, line.number};
	}
}

std::size_t FormatAddress(const NodeAddress &a, char *text, std::size_t capacity)
{
	const int n = std::snprintf(text, capacity, "%u:%u/%u", unsigned{a.zone}, unsigned{a.net},
	                            unsigned{a.node});
	// This length is not limited to capacity. The longest address, 65535:65535/65535, needs 18
	// bytes with its zero.
	return n < 0 ? 0 : static_cast<std::size_t>(n);
}
