// The entries of an edition drawn from the generator, from tables of names, places and
// flags.
#include "tools/nlgen/entries.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace nlgen
{

namespace
{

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

} // namespace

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

} // namespace nlgen
