// An edition: a first line ";A <net> Nodelist for <weekday>, <date> -- Day number DDD : CRC"
// whose CRC-16 (polynomial 0x1021, start 0, most significant bit first) covers every byte
// after the first line's CR LF; comment lines; the Zone, Region, Host, Hub, Pvt, Down and
// Hold keyword lines and plain node lines with flags; CR LF line ends; a final Ctrl-Z.
// The nodediff: the old edition's first line, then D, C and A commands with their counts
// written without a space, each A followed by its lines; no Ctrl-Z.
#pragma once

#include "tools/nlgen/calendar.h"
#include "tools/nlgen/entries.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nlgen
{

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

std::string TextOf(const Line &l);

struct Options {
	uint64_t seed = 1;
	long nodes = 48;
	long long bytes = 0; // when set: grow the edition to at least this size instead
	int year = 2024;
	int day = 334;
	int weeks = 1; // more: a chain of weeks, every nodediff and edition written
	std::string list, diff, next;
};

uint16_t Crc16(std::string_view bytes);

// The old edition's lines, the header line left empty (it carries the CRC of the rest).
std::vector<Line> MakeEdition(Random &r, const Options &o, const Date &d, long &node_count);

// What the next edition does with one old line.
struct Change {
	bool drop = false;
	std::vector<std::string> after; // lines the next edition has in its place / after it
	std::vector<Line> next;         // the same lines as the next edition's own
};

// What the edition of date next does with each old line.
void MakeChanges(Random &r, const std::vector<Line> &old, long node_count, const Date &next,
                 std::vector<Change> &changes);
// The next edition's lines from the changes (the header line left empty), with its plain
// nodes and net ends marked, so that a week after it can be made in turn.
std::vector<Line> NextEdition(const std::vector<Line> &old, const std::vector<Change> &changes);
// The lines after the first, each with CR LF: the bytes the first line's CRC covers.
std::string JoinEdition(const std::vector<std::string> &lines);
// The nodediff from the changes: runs of kept lines become C, runs of changed lines become
// a D for the old lines and an A with the new ones. added: the lines it adds less those it drops.
std::string MakeDiff(const std::vector<Line> &old, const std::vector<Change> &changes,
                     const std::string &old_header, const std::string &new_header, long &added);

} // namespace nlgen
