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

// Returns false after a message on stderr, and a file that was created but not fully written stays
// on disk. Binary mode keeps the CR LF ends and the closing 0x1A byte as they are on hosts that
// translate text.
bool WriteFile(const std::string &name, const std::string &bytes)
{
	FILE *f = std::fopen(name.c_str(), "wb");
	if (f == nullptr) {
		std::fprintf(stderr, "nlgen: cannot create %s\n", name.c_str());
		return false;
	}
	const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	// fclose comes first so that the file is closed even after a short write. Its result counts
	// too, since buffered bytes may reach the disk only here.
	if (std::fclose(f) != 0 || !ok) {
		std::fprintf(stderr, "nlgen: cannot write %s\n", name.c_str());
		return false;
	}
	return true;
}

void Usage()
{
	std::fputs("usage: nlgen [--seed N] [--nodes N | --bytes N] [--year YYYY] [--day DDD]\n"
	           "             [--list FILE] [--diff FILE] [--next FILE] [--weeks N]\n"
	           "Writes the edition of day DDD (default NODELIST.DDD), the nodediff to the\n"
	           "edition a week later (default NODEDIFF.ddd) and, with --next, that edition.\n"
	           "--weeks N (no --diff, --next) goes on for N weeks, each nodediff and each\n"
	           "edition after the first under its default name: a chain.\n"
	           "--bytes grows the edition to at least N bytes (suffixes K, M, G allowed).\n",
	           stderr);
}

// Takes a decimal number with at most one suffix letter: "4K" gives 4 * 1024 = 4096, while "4KB",
// "K", an empty text and negative numbers are refused. value is overwritten even when the result
// is false.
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
		// Each option needs a value, so a lone last argument is an error.
		if (i + 1 >= argc) {
			return false;
		}
		const char *v = argv[++i];
		long long n = 0;
		// The file options are matched before ParseNumber, as their values need not be numbers.
		// Below that point n is valid and not negative.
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
			// --day is checked against the year known so far. A later --year can still make it
			// invalid, as in --year 2024 --day 366 --year 2023, so main checks the pair again.
			o.year = static_cast<int>(n);
		} else if (a == "--day" && n >= 1 && n <= DaysInYear(o.year)) {
			o.day = static_cast<int>(n);
		} else if (a == "--weeks" && n >= 1 && n <= 520) {
			o.weeks = static_cast<int>(n);
		} else {
			return false;
		}
	}
	return true;
}

// Writes one week: the nodediff from the edition to the one a week later and, when next
// is set, that edition; the edition itself too when list is set. The changes are left for
// the next week.
bool WriteWeek(Random &r, const std::vector<Line> &old, long node_count, const Date &old_date,
               const std::string &list, const std::string &diff_name, const std::string &next,
               std::vector<Change> &changes)
{
	const Date new_date = DateAfter(old_date, 7);
	MakeChanges(r, old, node_count, new_date, changes);
	std::vector<std::string> old_lines, new_lines;
	old_lines.reserve(old.size());
	new_lines.reserve(old.size() + old.size() / 10);
	// Holds index 0 until the CRC of the new body is known.
	new_lines.emplace_back(); // header
	for (std::size_t i = 0; i < old.size(); ++i) {
		old_lines.push_back(TextOf(old[i]));
		// The old header is never copied, but lines attached after it are. A dropped line still
		// contributes its after lines, which is how a line is replaced: A, B, C with B dropped and
		// X after it gives A, X, C.
		if (!changes[i].drop && i > 0) {
			new_lines.push_back(old_lines.back());
		}
		for (const std::string &s : changes[i].after) {
			new_lines.push_back(s);
		}
	}
	const std::string old_body = JoinEdition(old_lines);
	const std::string new_body = JoinEdition(new_lines);
	// Each header carries the CRC of its body, so the bodies are joined first. MakeDiff needs both
	// finished headers, so it follows.
	old_lines[0] = HeaderLine(old_date, Crc16(old_body));
	new_lines[0] = HeaderLine(new_date, Crc16(new_body));

	long added = 0;
	const std::string diff = MakeDiff(old, changes, old_lines[0], new_lines[0], added);
	// The first failure skips the remaining files; those already written stay.
	if ((!list.empty() && !WriteFile(list, old_lines[0] + "\r\n" + old_body + "\x1A")) ||
	    !WriteFile(diff_name, diff) ||
	    (!next.empty() && !WriteFile(next, new_lines[0] + "\r\n" + new_body + "\x1A"))) {
		return false;
	}
	if (!list.empty()) {
		// The 3 extra bytes are the CR LF after the header and the final 0x1A.
		std::printf("%s: %zu lines, %zu bytes, %ld nodes\n", list.c_str(), old_lines.size(),
		            old_lines[0].size() + 3 + old_body.size(), node_count);
	}
	std::printf("%s: %zu bytes, nodes added %ld\n", diff_name.c_str(), diff.size(), added);
	if (!next.empty()) {
		std::printf("%s: %zu lines, %zu bytes\n", next.c_str(), new_lines.size(),
		            new_lines[0].size() + 3 + new_body.size());
	}
	return true;
}

long PlainNodes(const std::vector<Line> &lines)
{
	long count = 0;
	for (const Line &l : lines) {
		count += l.plain ? 1 : 0;
	}
	return count;
}

} // namespace

int main(int argc, char **argv)
{
	Options o;
	// A chain writes several diffs and editions, so one fixed name for either cannot serve it.
	if (!ParseOptions(argc, argv, o) || o.day > DaysInYear(o.year) ||
	    (o.weeks > 1 && (!o.diff.empty() || !o.next.empty()))) {
		Usage();
		return 2;
	}
	Date date = DateOf(o.year, o.day);
	if (o.list.empty()) {
		o.list = Printf("NODELIST.%03d", date.day_of_year);
	}
	// This one generator feeds the first edition and then each week in turn, so an added or moved
	// draw changes all output after it.
	Random r{o.seed * 0x2545F4914F6CDD1DULL + 1};
	long node_count = 0;
	std::vector<Line> edition = MakeEdition(r, o, date, node_count);
	std::vector<Change> changes;
	for (int week = 1; week <= o.weeks; ++week) {
		const int next_day = DateAfter(date, 7).day_of_year;
		const std::string diff =
		    o.diff.empty() ? Printf("NODEDIFF.%03d", next_day) : o.diff;
		const std::string next = o.weeks == 1 ? o.next : Printf("NODELIST.%03d", next_day);
		// The starting edition is written in week 1 only; in a chain, each later one was already
		// written as the previous week's next.
		if (!WriteWeek(r, edition, node_count, date, week == 1 ? o.list : std::string(),
		               diff, next, changes)) {
			return 1;
		}
		// Uses the changes WriteWeek has just left, so the edition carried forward matches the
		// diff on disk. The node count and date must advance with it before the next pass.
		edition = NextEdition(edition, changes);
		node_count = PlainNodes(edition);
		date = DateAfter(date, 7);
	}
	return 0;
}
