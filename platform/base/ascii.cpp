/*
 * Folds ASCII case one character at a time, with one rule shared by conversion and comparison.
 */
#include "platform/base/ascii.h"

#include <algorithm>

namespace platform
{

char UpperAscii(char c)
{
	return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text)
{
	std::string out(text);
	for (char &c : out) {
		c = UpperAscii(c);
	}
	return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
	// The size test comes first because std::equal would read past the end of a shorter b.
	return a.size() == b.size() &&
	       std::equal(a.begin(), a.end(), b.begin(),
	                  [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

} // namespace platform
