// DOS names: which host names DOS can hold, ASCII case, and the FCB matching of * and ?.
#include "platform/dos/internal.h"

#include <array>
#include <cstring>

namespace dos
{

namespace
{

bool AllowedNameChar(unsigned char c)
{
	if (c >= 0x80) {
		return true;
	}
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
		return true;
	}
	return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

using Fcb = std::array<char, 11>; // base padded to 8, extension padded to 3

// The FCB form of a name; false when a part is longer than the FCB holds. "." and ".."
// are the directory's own entries and keep their dots in the base.
bool NameToFcb(std::string_view name, Fcb &out)
{
	out.fill(' ');
	if (name == "." || name == "..") {
		std::memcpy(out.data(), name.data(), name.size());
		return true;
	}
	const std::size_t dot = name.find('.');
	const std::string_view base = name.substr(0, dot);
	const std::string_view ext =
	    dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
	if (base.size() > 8 || ext.size() > 3) {
		return false;
	}
	for (std::size_t i = 0; i < base.size(); ++i) {
		out[i] = internal::UpperAscii(base[i]);
	}
	for (std::size_t i = 0; i < ext.size(); ++i) {
		out[8 + i] = internal::UpperAscii(ext[i]);
	}
	return true;
}

// One part of a pattern into its FCB field: "*" fills the rest with "?", characters after
// it are ignored. A part with more literal characters than the field holds matches
// nothing (false); it is never cut to fit.
bool PatternPart(std::string_view part, char *field, std::size_t width)
{
	std::size_t i = 0;
	for (; i < part.size(); ++i) {
		if (part[i] == '*') {
			for (std::size_t j = i; j < width; ++j) {
				field[j] = '?';
			}
			return true;
		}
		if (i >= width) {
			return false;
		}
		field[i] = internal::UpperAscii(part[i]);
	}
	return true;
}

bool PatternToFcb(std::string_view pattern, Fcb &out)
{
	out.fill(' ');
	if (pattern == "." || pattern == "..") {
		std::memcpy(out.data(), pattern.data(), pattern.size());
		return true;
	}
	const std::size_t dot = pattern.find('.');
	const std::string_view base = pattern.substr(0, dot);
	const std::string_view ext =
	    dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
	return PatternPart(base, out.data(), 8) && PatternPart(ext, out.data() + 8, 3);
}

} // namespace

bool WildcardMatches(std::string_view pattern, std::string_view name)
{
	Fcb p;
	Fcb n;
	if (!PatternToFcb(pattern, p) || !NameToFcb(name, n)) {
		return false;
	}
	for (std::size_t i = 0; i < p.size(); ++i) {
		if (p[i] != '?' && p[i] != n[i]) {
			return false;
		}
	}
	return true;
}

bool IsValidShortName(std::string_view name)
{
	const std::size_t dot = name.find('.');
	const std::string_view base = name.substr(0, dot);
	if (base.empty() || base.size() > 8) {
		return false;
	}
	if (dot != std::string_view::npos) {
		const std::string_view ext = name.substr(dot + 1);
		if (ext.empty() || ext.size() > 3) {
			return false;
		}
		for (const char c : ext) {
			if (!AllowedNameChar(static_cast<unsigned char>(c))) {
				return false;
			}
		}
	}
	for (const char c : base) {
		if (!AllowedNameChar(static_cast<unsigned char>(c))) {
			return false;
		}
	}
	return true;
}

} // namespace dos
