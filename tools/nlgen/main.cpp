// nlgen: writes a realistic nodelist edition, the nodediff that turns it into the next
// edition, and (on request) that next edition, all deterministic from a seed.
#include "tools/nlgen/calendar.h"
#include "tools/nlgen/edition.h"
#include "tools/nlgen/entries.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace nlgen;

namespace
{

bool WriteFile(const std::string &name, const std::string &bytes)
{
	FILE *f = std::fopen(name.c_str(), "wb");
	if (f == nullptr) {
		std::fprintf(stderr, "nlgen: cannot create %s\n", name.c_str());
		return false;
	}
	const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	if (std::fclose(f) != 0 || !ok) {
		std::fprintf(stderr, "nlgen: cannot write %s\n", name.c_str());
		return false;
	}
	return true;
}

void Usage()
{
	std::fputs("usage: nlgen [--seed N] [--nodes N | --bytes N] [--year YYYY] [--day DDD]\n"
	           "             [--list FILE] [--diff FILE] [--next FILE]\n"
	           "Writes the edition of day DDD (default NODELIST.DDD), the nodediff to the\n"
	           "edition a week later (default NODEDIFF.ddd) and, with --next, that edition.\n"
	           "--bytes grows the edition to at least N bytes (suffixes K, M, G allowed).\n",
	           stderr);
}

bool ParseNumber(const char *text, long long &value)
{
	char *end = nullptr;
	value = std::strtoll(text, &end, 10);
	if (end == text) {
		return false;
	}
	switch (*end) {
	case 'K':
	case 'k':
		value *= 1024;
		++end;
		break;
	case 'M':
	case 'm':
		value *= 1024 * 1024;
		++end;
		break;
	case 'G':
	case 'g':
		value *= 1024LL * 1024 * 1024;
		++end;
		break;
	default:
		break;
	}
	return *end == '\0' && value >= 0;
}

bool ParseOptions(int argc, char **argv, Options &o)
{
	for (int i = 1; i < argc; ++i) {
		const std::string_view a = argv[i];
		if (i + 1 >= argc) {
			return false;
		}
		const char *v = argv[++i];
		long long n = 0;
		if (a == "--list") {
			o.list = v;
		} else if (a == "--diff") {
			o.diff = v;
		} else if (a == "--next") {
			o.next = v;
		} else if (!ParseNumber(v, n)) {
			return false;
		} else if (a == "--seed") {
			o.seed = static_cast<uint64_t>(n);
		} else if (a == "--nodes" && n >= 1) {
			o.nodes = static_cast<long>(n);
		} else if (a == "--bytes") {
			o.bytes = n;
		} else if (a == "--year" && n >= 1980 && n <= 2107) {
			o.year = static_cast<int>(n);
		} else if (a == "--day" && n >= 1 && n <= DaysInYear(o.year)) {
			o.day = static_cast<int>(n);
		} else {
			return false;
		}
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	Options o;
	if (!ParseOptions(argc, argv, o) || o.day > DaysInYear(o.year)) {
		Usage();
		return 2;
	}
	const Date old_date = DateOf(o.year, o.day);
	const Date new_date = DateAfter(old_date, 7);
	if (o.list.empty()) {
		o.list = Printf("NODELIST.%03d", old_date.day_of_year);
	}
	if (o.diff.empty()) {
		o.diff = Printf("NODEDIFF.%03d", new_date.day_of_year);
	}

	Random r{o.seed * 0x2545F4914F6CDD1DULL + 1};
	long node_count = 0;
	std::vector<Line> old = MakeEdition(r, o, old_date, node_count);
	std::vector<Change> changes;
	MakeChanges(r, old, node_count, new_date, changes);

	std::vector<std::string> old_lines, new_lines;
	old_lines.reserve(old.size());
	new_lines.reserve(old.size() + old.size() / 10);
	new_lines.emplace_back(); // header
	for (std::size_t i = 0; i < old.size(); ++i) {
		old_lines.push_back(TextOf(old[i]));
		if (!changes[i].drop && i > 0) {
			new_lines.push_back(old_lines.back());
		}
		for (const std::string &s : changes[i].after) {
			new_lines.push_back(s);
		}
	}
	const std::string old_body = JoinEdition(old_lines);
	const std::string new_body = JoinEdition(new_lines);
	old_lines[0] = HeaderLine(old_date, Crc16(old_body));
	new_lines[0] = HeaderLine(new_date, Crc16(new_body));

	long added = 0;
	const std::string diff = MakeDiff(old, changes, old_lines[0], new_lines[0], added);
	if (!WriteFile(o.list, old_lines[0] + "\r\n" + old_body + "\x1A") ||
	    !WriteFile(o.diff, diff) ||
	    (!o.next.empty() && !WriteFile(o.next, new_lines[0] + "\r\n" + new_body + "\x1A"))) {
		return 1;
	}
	std::printf("%s: %zu lines, %zu bytes, %ld nodes\n", o.list.c_str(), old_lines.size(),
	            old_lines[0].size() + 3 + old_body.size(), node_count);
	std::printf("%s: %zu bytes, nodes added %ld\n", o.diff.c_str(), diff.size(), added);
	if (!o.next.empty()) {
		std::printf("%s: %zu lines, %zu bytes\n", o.next.c_str(), new_lines.size(),
		            new_lines[0].size() + 3 + new_body.size());
	}
	return 0;
}
