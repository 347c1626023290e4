// nlgen: writes a realistic nodelist edition, the nodediff that turns it into the next
// edition, and (on request) that next edition, all deterministic from a seed.
//
// An edition: a first line ";A <net> Nodelist for <weekday>, <date> -- Day number DDD : CRC"
// whose CRC-16 (polynomial 0x1021, start 0, most significant bit first) covers every byte
// after the first line's CR LF; comment lines; the Zone, Region, Host, Hub, Pvt, Down and
// Hold keyword lines and plain node lines with flags; CR LF line ends; a final Ctrl-Z.
// The nodediff: the old edition's first line, then D, C and A commands with their counts
// written without a space, each A followed by its lines; no Ctrl-Z.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// splitmix64: small, fast and the same on every host.
struct Random {
	uint64_t state;
	uint64_t Next()
	{
		uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
		return z ^ (z >> 31);
	}
	// 0 to n - 1.
	std::size_t Below(std::size_t n)
	{
		return n == 0 ? 0 : static_cast<std::size_t>(Next() % n);
	}
	bool Chance(unsigned percent) { return Below(100) < percent; }
	template <std::size_t N> const char *Pick(const char *const (&list)[N])
	{
		return list[Below(N)];
	}
};

const char *const kFirstNames[] = {
    "Alan",   "Brenda", "Carlos", "Dana",  "Erik",   "Fiona",  "Gustav", "Hanna",   "Ivan",
    "Judith", "Kevin",  "Lena",   "Marco", "Nadia",  "Oskar",  "Paula",  "Quentin", "Rosa",
    "Stefan", "Tara",   "Ulrich", "Vera",  "Walter", "Xenia",  "Yusuf",  "Zoe",     "Mike",
    "Dave",   "Tim",    "Mark",   "Jon",   "Greg",   "Ernest", "Sandra", "Louis",   "Anna"};
const char *const kLastNames[] = {
    "Abbott",    "Brandt",  "Cloutier", "Dawson",    "Eriksen", "Fischer", "Gainey",   "Hartmann",
    "Iezzi",     "Jansen",  "Kowalski", "Lindqvist", "Moreau",  "Novak",   "Olsen",    "Petrov",
    "Quinn",     "Richter", "Sacks",    "Thornton",  "Ueda",    "Vasquez", "Webb",     "Yilmaz",
    "Zielinski", "Powell",  "Grooms",   "Blanken",   "Roldan",  "Langdon", "Da_Costa", "Young"};
const char *const kCities[] = {
    "Ramsgate_UK",     "Frankfurt_DE",      "Ouwerkerk_NL",   "Potsdam_DE",
    "Beverley_UK",     "Karlsruhe_DE",      "Prague_CZ",      "Budapest_HU",
    "Rotterdam_NL",    "Tonstad_NO",        "Rome_IT",        "Bucharest_RO",
    "Parkdale_VIC_AU", "Wellington_NZ",     "Hobart_TAS_AU",  "Yorktown_Heights_NY_US",
    "Frankfort_KY_US", "Mayflower_AR_US",   "Quebec_City_CA", "Rio_Rancho_NM_US",
    "Wichita_KS_US",   "Cincinnati_OH_US",  "Toronto_ON_CA",  "Portland_OR_US",
    "Omaha_NE_US",     "San_Antonio_TX_US", "Calgary_AB_CA",  "Canton_OH_US",
    "Lisbon_PT",       "Tampere_FI",        "Gdansk_PL",      "Graz_AT"};
const char *const kWordsA[] = {"Crystal", "Silent",   "Lost",     "Golden",   "Rusty",  "Neon",
                               "Hidden",  "Electric", "Northern", "Midnight", "Broken", "Iron",
                               "Velvet",  "Quantum",  "Retro",    "Cosmic",   "Amber",  "Wild"};
const char *const kWordsB[] = {"Cavern", "Harbour",  "Outpost", "Tavern",  "Lighthouse", "Depot",
                               "Forge",  "Realm",    "Bunker",  "Garden",  "Station",    "Abyss",
                               "Castle", "Wormhole", "Lounge",  "Archive", "Grove",      "Signal"};
const char *const kSuffixes[] = {"_BBS", "_BBS", "_BBS", "", "_Online", "_Systems", "_Point"};
const char *const kDomains[] = {"bbs.example.net", "duckdns.org", "ddns.net",   "synchro.net",
                                "example.org",     "no-ip.org",   "dyndns.org", "example.com"};
const char *const kUserFlags[] = {"MY", "MY", "MY", "SC", "SC", "EG", "RG", "WC", "FI", "ZE"};
const char *const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char *const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

constexpr const char *kNetName = "Bramblenet";
constexpr int kZone = 777;

bool IsLeap(int year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
int DaysInYear(int year)
{
	return IsLeap(year) ? 366 : 365;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long DaysFromCivil(int y, int m, int d)
{
	y -= m <= 2;
	const long era = (y >= 0 ? y : y - 399) / 400;
	const long yoe = y - era * 400;
	const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + doe - 719468;
}

struct Date {
	int year, month, day, day_of_year, weekday; // weekday 0 = Sunday
};

Date DateOf(int year, int day_of_year)
{
	static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	Date d{year, 1, day_of_year, day_of_year, 0};
	for (int m = 0; m < 12; ++m) {
		const int len = kMonthDays[m] + (m == 1 && IsLeap(year) ? 1 : 0);
		if (d.day <= len) {
			d.month = m + 1;
			break;
		}
		d.day -= len;
	}
	const long days = DaysFromCivil(year, d.month, d.day);
	d.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
	return d;
}

Date DateAfter(const Date &d, int days)
{
	int year = d.year;
	int doy = d.day_of_year + days;
	while (doy > DaysInYear(year)) {
		doy -= DaysInYear(year);
		++year;
	}
	return DateOf(year, doy);
}

uint16_t Crc16(std::string_view bytes)
{
	uint16_t crc = 0;
	for (char ch : bytes) {
		const auto c = static_cast<unsigned char>(ch);
		crc = static_cast<uint16_t>(crc ^ (c << 8));
		for (int i = 0; i < 8; ++i) {
			crc =
			    static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
		}
	}
	return crc;
}

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *format, ...)
{
	char buf[512];
	va_list args;
	va_start(args, format);
	vsnprintf(buf, sizeof buf, format, args);
	va_end(args);
	return buf;
}

std::string HeaderLine(const Date &d, uint16_t crc)
{
	return Printf(";A %s Nodelist for %s, %s %d, %d -- Day number %03d : %05u", kNetName,
	              kWeekdays[d.weekday], kMonths[d.month - 1], d.day, d.year, d.day_of_year,
	              static_cast<unsigned>(crc));
}

// One node entry: keyword (empty for a plain node), number and the fields after it.
struct Node {
	std::string keyword;
	int number = 0;
	std::string system, location, sysop, phone;
	std::string flags;
};

std::string Render(const Node &n)
{
	std::string s = n.keyword;
	s += ',';
	s += std::to_string(n.number);
	s += ',' + n.system + ',' + n.location + ',' + n.sysop + ',' + n.phone + ",9600," + n.flags;
	return s;
}

std::string SystemName(Random &r)
{
	std::string s = r.Chance(30) ? "The_" : "";
	s += r.Pick(kWordsA);
	s += '_';
	s += r.Pick(kWordsB);
	s += r.Pick(kSuffixes);
	return s;
}

std::string HostName(Random &r, const std::string &system)
{
	std::string base;
	for (char c : system) {
		if (c >= 'A' && c <= 'Z') {
			base += static_cast<char>(c - 'A' + 'a');
		} else if (c >= 'a' && c <= 'z') {
			base += c;
		}
	}
	if (base.size() > 16) {
		base.resize(16);
	}
	return base + "." + r.Pick(kDomains);
}

// The flags of an entry, its mail flag first (CM, or ICM for a coordinator). The string
// is built from the front, never by prepending, which g++ 12 at -O3 misreads as an
// overlapping copy (-Wrestrict).
std::string NodeFlags(Random &r, const char *mail_flag, const std::string &system, bool is_private)
{
	std::string f = mail_flag;
	if (r.Chance(85)) {
		f += r.Chance(70) ? std::string(",ITN")
		                  : Printf(",ITN:%u", unsigned(1000 + r.Below(60000)));
	}
	if (is_private) {
		f += ",INA";
	} else {
		f += ",INA:" + HostName(r, system);
	}
	f += r.Chance(75) ? std::string(",IBN") : Printf(",IBN:%u", unsigned(24554 + r.Below(20)));
	f += ",U,";
	f += r.Pick(kUserFlags);
	if (r.Chance(10)) {
		f += Printf(",ZT:%010llx",
		            static_cast<unsigned long long>(r.Next() & 0xFFFFFFFFFFULL));
	}
	return f;
}

// Every draw of the generator is a statement of its own, since the order in which a
// compiler evaluates the operands of one expression is not fixed: the same seed must give
// the same files whatever compiler built the generator.
std::string SysopName(Random &r)
{
	// Drawn last name first, the order the bundled sample was made in.
	const std::string last = r.Pick(kLastNames);
	return std::string(r.Pick(kFirstNames)) + "_" + last;
}

Node MakeNode(Random &r, const char *keyword, int number)
{
	Node n;
	n.keyword = keyword;
	n.number = number;
	n.system = SystemName(r);
	n.location = r.Pick(kCities);
	n.sysop = SysopName(r);
	const bool is_private = n.keyword == "Pvt";
	if (is_private) {
		n.phone = "-Unpublished-";
	} else if (r.Chance(8)) {
		// Drawn last part first, the order the bundled sample was made in.
		const unsigned line = unsigned(r.Below(10000));
		const unsigned exchange = unsigned(r.Below(1000));
		const unsigned area = unsigned(100 + r.Below(900));
		const unsigned country = unsigned(1 + r.Below(60));
		n.phone = Printf("%u-%u-%03u-%04u", country, area, exchange, line);
	} else {
		n.phone = "Unpublished";
	}
	n.flags = NodeFlags(r, "CM", n.system, is_private);
	return n;
}

// A coordinator's entry (Zone, Region, Host): named after its role, with ICM.
Node MakeCoordinator(Random &r, const char *keyword, int number, std::string system)
{
	Node n = MakeNode(r, keyword, number);
	n.system = std::move(system);
	n.flags = NodeFlags(r, "ICM", n.system, false);
	return n;
}

const char *PlainKeyword(Random &r)
{
	const std::size_t k = r.Below(100);
	if (k < 5) {
		return "Pvt";
	}
	if (k < 7) {
		return "Down";
	}
	if (k < 9) {
		return "Hold";
	}
	return "";
}

// A line of an edition: a comment (text) or a node entry. Only plain nodes of a net are
// dropped, changed or followed by new ones when the next edition is made.
struct Line {
	std::string text; // comments; nodes are rendered from node
	bool is_node = false;
	bool plain = false;   // an ordinary node below a hub (not Zone/Region/Host/Hub)
	bool net_end = false; // the last node of a net: new nodes of the net come after it
	int net_max = 0;      // on net_end lines: the highest node number of that net
	Node node;
};

std::string TextOf(const Line &l)
{
	return l.is_node ? Render(l.node) : l.text;
}

struct Options {
	uint64_t seed = 1;
	long nodes = 48;
	long long bytes = 0; // when set: grow the edition to at least this size instead
	int year = 2024;
	int day = 334;
	std::string list, diff, next;
};

std::string HistoryLine(Random &r, const Date &d, long count)
{
	const long n = count % 100;
	const char *suffix = (n >= 11 && n <= 13) ? "th"
	                     : count % 10 == 1    ? "st"
	                     : count % 10 == 2    ? "nd"
	                     : count % 10 == 3    ? "rd"
	                                          : "th";
	// Drawn city first, the order the bundled sample was made in.
	const char *city = r.Pick(kCities);
	const char *last = r.Pick(kLastNames);
	const char *first = r.Pick(kFirstNames);
	return Printf(";S %02d/%02d/%d We now have our %ld%s node, %s %s from %s", d.day, d.month,
	              d.year, count, suffix, first, last, city);
}

// The old edition's lines, the header line left empty (it carries the CRC of the rest).
std::vector<Line> MakeEdition(Random &r, const Options &o, const Date &d, long &node_count)
{
	std::vector<Line> lines;
	long long size = 0;
	auto comment = [&](std::string text) {
		Line l;
		size += static_cast<long long>(text.size() + 2);
		l.text = std::move(text);
		lines.push_back(std::move(l));
	};
	auto node = [&](Node n, bool plain) {
		Line l;
		l.is_node = true;
		l.plain = plain;
		l.node = std::move(n);
		size += static_cast<long long>(Render(l.node).size() + 2);
		lines.push_back(std::move(l));
	};
	auto full = [&]() { return o.bytes > 0 ? size >= o.bytes : node_count >= o.nodes; };
	comment(""); // header
	comment(Printf(";A  Copyright 2018-%d, %s, All rights reserved", d.year, kNetName));
	comment(";A");
	const int history = 3 + static_cast<int>(r.Below(4));
	for (int i = 0; i < history; ++i) {
		Date past = DateOf(2018 + i, 1 + static_cast<int>(r.Below(365)));
		comment(HistoryLine(r, past, i + 2));
	}
	comment(";S Mail for the zone coordinator goes to " + std::string(kNetName) + "_ZC");
	comment(";");
	node(MakeCoordinator(r, "Zone", kZone, std::string(kNetName) + "_ZC"), false);
	comment(";");
	node_count = 0;
	const long max_net = std::max(8L, std::min(120L, o.nodes / 3));
	int region = 1;
	int net = 100;
	while (!full()) {
		node(MakeCoordinator(r, "Region", region, Printf("%s_RC%d", kNetName, region)),
		     false);
		comment(";");
		const int nets = 2 + static_cast<int>(r.Below(4));
		for (int n = 0; n < nets && !full(); ++n, ++net) {
			node(MakeCoordinator(r, "Host", net, Printf("%s_NC%d", kNetName, net)),
			     false);
			const long net_size =
			    4 + static_cast<long>(r.Below(static_cast<std::size_t>(max_net - 3)));
			int hub = 100;
			int number = hub;
			for (long i = 0; i < net_size && !full(); ++i) {
				if (i % 30 == 0) {
					if (i > 0) {
						hub += 100;
					}
					number = hub;
					node(MakeNode(r, "Hub", hub), false);
				}
				number += 1 + (r.Chance(15) ? static_cast<int>(r.Below(3)) : 0);
				node(MakeNode(r, PlainKeyword(r), number), true);
				++node_count;
			}
			lines.back().net_end = true;
			lines.back().net_max = lines.back().node.number;
			comment(";");
		}
		++region;
	}
	return lines;
}

// What the next edition does with one old line.
struct Change {
	bool drop = false;
	std::vector<std::string> after; // lines the next edition has in its place / after it
};

void MakeChanges(Random &r, const std::vector<Line> &old, long node_count, const Date &next,
                 std::vector<Change> &changes)
{
	changes.assign(old.size(), Change{});
	std::vector<std::size_t> plain, net_ends;
	std::size_t last_history = 0;
	for (std::size_t i = 0; i < old.size(); ++i) {
		if (old[i].plain) {
			plain.push_back(i);
		}
		if (old[i].net_end) {
			net_ends.push_back(i);
		}
		if (old[i].text.rfind(";S ", 0) == 0 &&
		    old[i].text.find("We now have") != std::string::npos) {
			last_history = i;
		}
	}
	const long drops = std::max(1L, node_count * 15 / 1000);
	const long edits = std::max(1L, node_count * 3 / 100);
	const long adds = std::max(2L, node_count * 2 / 100);
	auto pick_free = [&]() -> std::size_t {
		for (;;) {
			const std::size_t i = plain[r.Below(plain.size())];
			if (!changes[i].drop && changes[i].after.empty()) {
				return i;
			}
		}
	};
	// Never touch more than half the plain nodes, so the picks always find a free one.
	const long budget = static_cast<long>(plain.size()) / 2;
	for (long k = 0; k < drops && k < budget; ++k) {
		changes[pick_free()].drop = true;
	}
	for (long k = 0; k < edits && k < budget; ++k) {
		const std::size_t i = pick_free();
		Node n = old[i].node;
		switch (r.Below(4)) {
		case 0:
			n.flags = NodeFlags(r, "CM", n.system, n.keyword == "Pvt");
			break;
		case 1:
			if (n.keyword != "Pvt") {
				n.keyword =
				    n.keyword.empty() ? (r.Chance(50) ? "Down" : "Hold") : "";
				break;
			}
			[[fallthrough]];
		case 2:
			n.sysop = SysopName(r);
			break;
		default:
			n.system = SystemName(r);
			n.flags = NodeFlags(r, "CM", n.system, n.keyword == "Pvt");
			break;
		}
		changes[i].drop = true;
		changes[i].after.push_back(Render(n));
	}
	std::vector<int> next_number(old.size(), 0);
	for (long k = 0; k < adds; ++k) {
		const std::size_t i = net_ends[r.Below(net_ends.size())];
		int &number = next_number[i];
		if (number == 0) {
			number = old[i].net_max;
		}
		number += 1 + static_cast<int>(r.Below(2));
		changes[i].after.push_back(Render(MakeNode(r, "", number)));
	}
	// The history comment that announces the newest node comes after the others.
	const long count = node_count + adds - drops;
	changes[last_history].after.insert(changes[last_history].after.begin(),
	                                   HistoryLine(r, next, count));
	// Header and copyright line are made new for every edition.
	changes[0].drop = true;
	changes[1].drop = true;
	changes[1].after.push_back(
	    Printf(";A  Copyright 2018-%d, %s, All rights reserved", next.year, kNetName));
}

std::string JoinEdition(const std::vector<std::string> &lines)
{
	std::string body;
	for (std::size_t i = 1; i < lines.size(); ++i) {
		body += lines[i];
		body += "\r\n";
	}
	return body;
}

// The nodediff from the changes: runs of kept lines become C, runs of changed lines become
// a D for the old lines and an A with the new ones.
std::string MakeDiff(const std::vector<Line> &old, const std::vector<Change> &changes,
                     const std::string &old_header, const std::string &new_header, long &added)
{
	std::string diff = old_header + "\r\n";
	long copy = 0, drop = 0;
	std::vector<const std::string *> add;
	added = 0;
	auto flush_changes = [&]() {
		if (drop > 0) {
			diff += "D" + std::to_string(drop) + "\r\n";
		}
		if (!add.empty()) {
			diff += "A" + std::to_string(add.size()) + "\r\n";
			for (const std::string *s : add) {
				diff += *s + "\r\n";
			}
		}
		added += static_cast<long>(add.size()) - drop;
		drop = 0;
		add.clear();
	};
	auto flush_copy = [&]() {
		if (copy > 0) {
			diff += "C" + std::to_string(copy) + "\r\n";
		}
		copy = 0;
	};
	for (std::size_t i = 0; i < old.size(); ++i) {
		const Change &c = changes[i];
		if (c.drop) {
			flush_copy();
			++drop;
		} else {
			if (drop > 0 || !add.empty()) {
				flush_changes();
			}
			++copy;
		}
		if (i == 0) {
			flush_copy();
			add.push_back(&new_header);
		}
		if (!c.after.empty()) {
			flush_copy();
			for (const std::string &s : c.after) {
				add.push_back(&s);
			}
		}
	}
	flush_copy();
	flush_changes();
	return diff;
}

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
