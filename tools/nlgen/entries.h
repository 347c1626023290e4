// The entries of an edition drawn from the generator: node entries with their names,
// places, phones and flags, the history comments and the first line.
#pragma once

#include "tools/nlgen/calendar.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace nlgen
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

constexpr const char *kNetName = "Bramblenet";
constexpr int kZone = 777;

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One node entry: keyword (empty for a plain node), number and the fields after it.
struct Node {
	std::string keyword;
	int number = 0;
	std::string system, location, sysop, phone;
	std::string flags;
};

// The entry as a line of the edition.
std::string Render(const Node &n);
std::string SystemName(Random &r);
// The flags of an entry, its mail flag first (CM, or ICM for a coordinator).
std::string NodeFlags(Random &r, const char *mail_flag, const std::string &system, bool is_private);
std::string SysopName(Random &r);
Node MakeNode(Random &r, const char *keyword, int number);
// A coordinator's entry (Zone, Region, Host): named after its role, with ICM.
Node MakeCoordinator(Random &r, const char *keyword, int number, std::string system);
// The keyword of a plain node: mostly none, sometimes Pvt, Down or Hold.
const char *PlainKeyword(Random &r);
// The history comment announcing the count-th node on that date.
std::string HistoryLine(Random &r, const Date &d, long count);
// The first line of an edition of that date whose body has that CRC-16.
std::string HeaderLine(const Date &d, uint16_t crc);

} // namespace nlgen
