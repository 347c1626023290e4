// The names DOS sees in a directory. Input: host names separated by "/" (a host name can
// hold any other byte but NUL). What must hold: every name DOS sees is a valid 8.3 name,
// no two alike in any letter case; a valid name spelled in upper case keeps its own name
// and every other gets an alias with "~"; the names do not depend on the order they are
// listed in; and with those files made in a directory of a scratch drive, a search shows
// exactly those names and opening each reaches its own file.
#include "fuzz/support/scratch.h"
#include "platform/dos/dos.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace
{

constexpr std::size_t MaxNames = 24;

std::string Upper(std::string s)
{
	for (char &c : s) {
		if (c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 'a' + 'A');
		}
	}
	return s;
}

std::vector<std::string> NamesOf(std::string_view input)
{
	std::set<std::string> seen;
	std::vector<std::string> names;
	while (names.size() < MaxNames) {
		const std::size_t slash = input.find('/');
		std::string name(input.substr(0, slash));
		name = name.substr(0, std::min<std::size_t>(name.find('\0'), 200));
		if (!name.empty() && name != "." && name != ".." && seen.insert(name).second) {
			names.push_back(name);
		}
		if (slash == std::string_view::npos) {
			break;
		}
		input.remove_prefix(slash + 1);
	}
	return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const std::vector<std::string> names =
	    NamesOf(std::string_view(reinterpret_cast<const char *>(data), size));
	const std::vector<std::string> dos_names = dos::ShortNames(names);
	FUZZ_CHECK(dos_names.size() == names.size(), "one DOS name a host name");
	std::set<std::string> unique;
	std::map<std::string, std::string> dos_of;
	for (std::size_t i = 0; i < names.size(); ++i) {
		const std::string &n = dos_names[i];
		FUZZ_CHECK(dos::IsValidShortName(n), "\"" + n + "\" is a DOS name");
		FUZZ_CHECK(unique.insert(Upper(n)).second, "\"" + n + "\" is given once");
		if (dos::IsValidShortName(names[i]) && Upper(names[i]) == names[i]) {
			FUZZ_CHECK(n == names[i], names[i] + " keeps its own name, not " + n);
		} else if (n != Upper(names[i])) {
			FUZZ_CHECK(n.find('~') != std::string::npos,
			           "the alias " + n + " has its ~");
		}
		dos_of[names[i]] = n;
	}
	// Without names that differ only in case (where the listing decides which keeps the
	// plain name), the names do not depend on the order at all.
	std::set<std::string> folded;
	for (const std::string &n : names) {
		folded.insert(Upper(n));
	}
	if (folded.size() == names.size()) {
		const std::vector<std::string> reversed(names.rbegin(), names.rend());
		const std::vector<std::string> dos_reversed = dos::ShortNames(reversed);
		for (std::size_t i = 0; i < reversed.size(); ++i) {
			FUZZ_CHECK(dos_reversed[i] == dos_of[reversed[i]],
			           "the name of " + reversed[i] + " does not depend on the order");
		}
	}

	const fuzzsupport::Session session;
	fuzzsupport::EmptyDrive('C');
	fuzzsupport::MakeHostDir('C', "DIR");
	for (const std::string &n : names) {
		fuzzsupport::WriteHostFile('C', "DIR/" + n, n);
	}
	// Of names that differ only in case, the one the directory lists first keeps the plain
	// name: what a search shows follows the host's listing order, not the input's.
	std::vector<std::string> listed;
	std::error_code ec;
	for (const auto &entry :
	     std::filesystem::directory_iterator(fuzzsupport::DriveRoot('C') + "/DIR", ec)) {
		listed.push_back(entry.path().filename().string());
	}
	const std::vector<std::string> listed_dos = dos::ShortNames(listed);
	std::map<std::string, std::string> seen_as;
	for (std::size_t i = 0; i < listed.size(); ++i) {
		seen_as[listed[i]] = listed_dos[i];
	}
	std::set<std::string> shown;
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst("C:\\DIR\\*.*", dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		const std::string n = r.Name().str();
		shown.insert(n);
		const std::string base = n.substr(0, n.find('.'));
		if (base == "NUL" || base == "CON") {
			continue; // a device of every directory, as on DOS
		}
		const dos::Result<uint16_t> h = dos::Open("C:\\DIR\\" + n, dos::open_mode::Read);
		FUZZ_CHECK(h.ok(), "the file shown as " + n + " opens");
		std::string content(256, '\0');
		const uint32_t got = dos::Read(h.value, content.data(), 256).value;
		dos::Close(h.value);
		content.resize(got);
		FUZZ_CHECK(seen_as.count(content) && seen_as[content] == n,
		           n + " reaches the file " + content);
	}
	FUZZ_CHECK(shown == std::set<std::string>(listed_dos.begin(), listed_dos.end()),
	           "the search shows every name once");
	FUZZ_CHECK(fuzzsupport::OutsideUntouched(), "nothing beside the drives changes");
	return 0;
}
