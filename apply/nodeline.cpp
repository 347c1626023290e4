#include "apply/nodeline.h"

#include "fileutil/strings.h"

#include <cstdio>
#include <string_view>

namespace
{

// The keyword a first field names; false when it names none.
bool KeywordOf(std::string_view word, Keyword &keyword)
{
	switch (word.size()) {
	case 0:
		keyword = Keyword::None;
		return true;
	case 3:
		keyword = word == "Hub" ? Keyword::Hub : Keyword::Pvt;
		return word == "Hub" || word == "Pvt";
	case 4:
		keyword = word == "Zone"   ? Keyword::Zone
		          : word == "Host" ? Keyword::Host
		          : word == "Hold" ? Keyword::Hold
		                           : Keyword::Down;
		return word == "Zone" || word == "Host" || word == "Hold" || word == "Down";
	case 6:
		keyword = Keyword::Region;
		return word == "Region";
	default:
		return false;
	}
}

// The first comma at or after from, or the length. The fields it looks for are a few
// characters long: a plain scan finds them sooner than a library search is set up.
std::size_t CommaFrom(std::string_view line, std::size_t from)
{
	while (from < line.size() && line[from] != ',') {
		++from;
	}
	return from;
}

} // namespace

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
	const std::size_t comma = CommaFrom(line, 0);
	result.form = LineForm::UnknownKeyword;
	if (comma == line.size() || !KeywordOf(line.substr(0, comma), result.keyword)) {
		return result;
	}
	result.form = LineForm::BadNumber;
	const std::string_view digits =
	    line.substr(comma + 1, CommaFrom(line, comma + 1) - (comma + 1));
	uint32_t value = 0;
	if (!DigitsValue(digits, 9, value)) {
		return result;
	}
	result.form = LineForm::Node;
	result.number = value;
	return result;
}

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
	const int n = std::snprintf(text, capacity, "%u:%u/%u", a.zone, a.net, a.node);
	return n < 0 ? 0 : static_cast<std::size_t>(n);
}
