// The names DOS sees in a host directory: a valid 8.3 name in upper case, and for every
// other host name a generated short alias (NODELI~1.TXT), as DOS emulators and long-name
// file systems give them. A fresh run gives the same names the same aliases; within a
// run an alias stays with its file while the file exists.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace dos
{

namespace
{

constexpr std::size_t AliasBaseLength = 6; // characters kept before "~n"

bool AliasChar(unsigned char c)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
		return true;
	}
	return c != 0 && std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
	                     std::string_view::npos;
}

// Up to limit characters of part that an alias may hold, upper-cased; other bytes are
// left out, except that a non-ASCII byte becomes "_" so that no alias is ever cut inside
// a character of the host's encoding.
std::string AliasPart(std::string_view part, std::size_t limit)
{
	std::string out;
	for (const char ch : part) {
		if (out.size() == limit) {
			break;
		}
		const auto c = static_cast<unsigned char>(ch);
		if (c >= 0x80) {
			out += '_';
		} else if (AliasChar(c)) {
			out += internal::UpperAscii(ch);
		}
	}
	return out;
}

struct Stem {
	std::string base; // up to six characters, never empty
	std::string ext;  // up to three characters of the last extension, may be empty
};

// ".profile.bak" gives PROFIL and BAK: leading dots are no extension separator.
Stem StemOf(std::string_view host_name)
{
	const std::size_t first = host_name.find_first_not_of('.');
	const std::string_view name =
	    first == std::string_view::npos ? std::string_view{} : host_name.substr(first);
	const std::size_t dot = name.rfind('.');
	Stem s;
	s.base = AliasPart(name.substr(0, dot), AliasBaseLength);
	if (dot != std::string_view::npos) {
		s.ext = AliasPart(name.substr(dot + 1), 3);
	}
	if (s.base.empty()) {
		s.base.push_back('_'); // appended: g++ 12 at -O3 misreads a literal assigned here
	}
	return s;
}

std::string AliasOf(const Stem &s, unsigned number)
{
	std::string tail(1, '~');
	tail += std::to_string(number); // appended, not prepended: see StemOf
	std::string alias = s.base.substr(0, 8 - std::min<std::size_t>(tail.size(), 8)) + tail;
	if (!s.ext.empty()) {
		alias += '.';
		alias += s.ext;
	}
	return alias;
}

} // namespace

namespace
{

using AliasMap = std::unordered_map<std::string, std::string>; // host name -> alias

// ShortNames, keeping the aliases given for names that still need one when no other name
// has taken them since.
std::vector<std::string> AssignShortNames(const std::vector<std::string> &host_names,
                                          const AliasMap &kept)
{
	std::vector<std::string> dos_names(host_names.size());
	std::unordered_set<std::string> taken;
	std::vector<std::size_t> need_alias;
	// Valid names first, all of them, so that no alias can take the name of a later one.
	// Of names that differ only in case, one spelled in upper case keeps the name, since
	// opening by that name finds the exact spelling first; otherwise the first listed.
	for (const bool upper_only : {true, false}) {
		for (std::size_t i = 0; i < host_names.size(); ++i) {
			const std::string upper = internal::UpperAscii(host_names[i]);
			if (dos_names[i].empty() && (!upper_only || upper == host_names[i]) &&
			    IsValidShortName(host_names[i]) && taken.insert(upper).second) {
				dos_names[i] = upper;
			}
		}
	}
	for (std::size_t i = 0; i < host_names.size(); ++i) {
		if (dos_names[i].empty()) {
			need_alias.push_back(i);
		}
	}
	// Numbered in the order of the host names' bytes, not the listing's, so that the same
	// names give the same aliases whatever order the host lists them in.
	std::stable_sort(need_alias.begin(), need_alias.end(), [&](std::size_t a, std::size_t b) {
		return host_names[a] < host_names[b];
	});
	for (const std::size_t i : need_alias) {
		const auto k = kept.find(host_names[i]);
		if (k != kept.end() && taken.insert(k->second).second) {
			dos_names[i] = k->second;
		}
	}
	std::unordered_map<std::string, unsigned> next_number; // per stem
	for (const std::size_t i : need_alias) {
		if (!dos_names[i].empty()) {
			continue;
		}
		const Stem stem = StemOf(host_names[i]);
		unsigned &number = next_number[stem.base + "." + stem.ext];
		std::string alias;
		do {
			alias = AliasOf(stem, ++number);
		} while (!taken.insert(alias).second);
		dos_names[i] = alias;
	}
	return dos_names;
}

// The aliases given out in each host directory so far. An alias stays with its host file
// for the whole run while the file exists, also when other files of the directory come
// and go: deleting NODELI~1.TXT never turns NODELI~2.TXT into NODELI~1.TXT under a walk
// that is deleting them one by one.
std::unordered_map<std::string, AliasMap> &AliasesGiven()
{
	static std::unordered_map<std::string, AliasMap> given;
	return given;
}

} // namespace

std::vector<std::string> ShortNames(const std::vector<std::string> &host_names)
{
	return AssignShortNames(host_names, AliasMap{});
}

namespace internal
{

void ResetAliases()
{
	AliasesGiven().clear();
}

std::vector<DosEntry> ListDirectory(const std::string &host_dir)
{
	std::vector<std::string> host_names;
	platform::ForEachHostName(host_dir, [&](const char *host_name) {
		const std::string_view name(host_name);
		if (name != "." && name != "..") {
			host_names.emplace_back(name);
		}
		return true;
	});
	AliasMap &given = AliasesGiven()[host_dir];
	const std::vector<std::string> dos_names = AssignShortNames(host_names, given);
	AliasMap now;
	std::vector<DosEntry> entries;
	entries.reserve(host_names.size());
	for (std::size_t i = 0; i < host_names.size(); ++i) {
		if (dos_names[i] != UpperAscii(host_names[i])) {
			now.emplace(host_names[i], dos_names[i]);
		}
		entries.push_back(DosEntry{std::move(host_names[i]), dos_names[i]});
	}
	given = std::move(now);
	return entries;
}

std::string DosComponent(const std::string &parent_host_dir, std::string_view host_name)
{
	if (IsValidShortName(host_name)) {
		return UpperAscii(host_name);
	}
	for (const DosEntry &e : ListDirectory(parent_host_dir)) {
		if (e.host == host_name) {
			return e.dos;
		}
	}
	return std::string(host_name);
}

bool FindByAlias(const std::string &host_dir, std::string_view dos_name, std::string &host_name)
{
	if (dos_name.find('~') == std::string_view::npos) {
		return false; // every alias has its "~"
	}
	for (const DosEntry &e : ListDirectory(host_dir)) {
		if (EqualNoCase(e.dos, dos_name) && e.dos != UpperAscii(e.host)) {
			host_name = e.host;
			return true;
		}
	}
	return false;
}

} // namespace internal
} // namespace dos
