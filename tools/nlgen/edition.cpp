// The old edition drawn from the generator, the changes the next edition makes, and the
// nodediff that carries them.
#include "tools/nlgen/edition.h"

#include <algorithm>
#include <string>
#include <utility>

namespace nlgen
{

std::string TextOf(const Line &l)
{
	return l.is_node ? Render(l.node) : l.text;
}

// Each byte is XORed into the top half of crc, then eight shifts move its bits out, with the
// polynomial XORed in whenever a 1 leaves. The byte "A" (0x41) starts as 0x4100 and ends as
// 0x58E5; empty input gives 0.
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
	// With bytes set, size decides and the node count is ignored. node_count is read by reference,
	// so it must be zeroed before the first call.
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
	// Net sizes scale with the edition: 48 nodes give max_net 16, so net_size runs from 4 to 16.
	// The floor of 8 keeps the bound passed to Below positive.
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
				// Numbers rise by 1 to 3 for at most 30 nodes, so a node gets no further than 90
				// above its hub and cannot reach the next hub's number, 100 higher.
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

namespace
{

// A plain node of the next edition.
Line NodeLine(Node n)
{
	Line l;
	l.is_node = true;
	l.plain = true;
	l.node = std::move(n);
	return l;
}

Line CommentLine(const std::string &text)
{
	Line l;
	l.text = text;
	return l;
}

} // namespace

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
		// The mail line also starts with ";S ", so the phrase HistoryLine writes is what tells
		// history lines apart.
		if (old[i].text.rfind(";S ", 0) == 0 &&
		    old[i].text.find("We now have") != std::string::npos) {
			last_history = i;
		}
	}
	// Integer division can give 0 for small editions, hence the floors: 48 nodes give 1 drop, 1
	// edit and 2 adds; 1000 give 15, 30 and 20.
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
			// A Pvt node keeps its keyword and gets a new sysop instead; otherwise an empty
			// keyword becomes Down or Hold, and a set one is cleared.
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
		// An edit is a drop plus a new line. Render must run before n is moved from, and after and
		// next must stay in step: MakeDiff reads one, NextEdition the other.
		changes[i].drop = true;
		changes[i].after.push_back(Render(n));
		changes[i].next.push_back(NodeLine(std::move(n)));
	}
	// The last number given out per net, 0 meaning none yet, so several additions keep rising:
	// from net_max 112, steps of 1 and 2 give 113 and 115. Running after the edits puts additions
	// behind an edited last node's replacement.
	std::vector<int> next_number(old.size(), 0);
	for (long k = 0; k < adds; ++k) {
		const std::size_t i = net_ends[r.Below(net_ends.size())];
		int &number = next_number[i];
		if (number == 0) {
			number = old[i].net_max;
		}
		number += 1 + static_cast<int>(r.Below(2));
		Node added = MakeNode(r, "", number);
		changes[i].after.push_back(Render(added));
		changes[i].next.push_back(NodeLine(std::move(added)));
	}
	// The history comment that announces the newest node comes after the others.
	const long count = node_count + adds - drops;
	changes[last_history].after.insert(changes[last_history].after.begin(),
	                                   HistoryLine(r, next, count));
	changes[last_history].next.insert(changes[last_history].next.begin(),
	                                  CommentLine(changes[last_history].after.front()));
	// Header and copyright line are made new for every edition.
	changes[0].drop = true;
	changes[1].drop = true;
	changes[1].after.push_back(
	    Printf(";A  Copyright 2018-%d, %s, All rights reserved", next.year, kNetName));
	changes[1].next.push_back(CommentLine(changes[1].after.back()));
}

std::vector<Line> NextEdition(const std::vector<Line> &old, const std::vector<Change> &changes)
{
	std::vector<Line> lines;
	lines.reserve(old.size() + old.size() / 10);
	lines.emplace_back(); // header
	for (std::size_t i = 0; i < old.size(); ++i) {
		if (!changes[i].drop && i > 0) {
			lines.push_back(old[i]);
			// New nodes may follow this line, so the mark is cleared and set again below on
			// whichever line now ends the net.
			lines.back().net_end = false;
		}
		// The old maximum is kept even when its node is dropped, so later weeks don't hand that
		// number out again.
		int net_max = old[i].net_max;
		for (const Line &l : changes[i].next) {
			lines.push_back(l);
			net_max = std::max(net_max, l.node.number);
		}
		// New nodes of the net come after the last line that stands in its place now:
		// itself, what replaced it, or the line before it when it was dropped.
		if (old[i].net_end) {
			lines.back().net_end = true;
			lines.back().net_max = net_max;
		}
	}
	return lines;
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

std::string MakeDiff(const std::vector<Line> &old, const std::vector<Change> &changes,
                     const std::string &old_header, const std::string &new_header, long &added)
{
	std::string diff = old_header + "\r\n";
	long copy = 0, drop = 0;
	std::vector<const std::string *> add;
	added = 0;
	// A command with its count, appended piece by piece: g++ 12 at -O3 misreads a
	// concatenation that prepends as an overlapping copy (-Wrestrict).
	auto command = [&](char letter, long count) {
		diff += letter;
		diff += std::to_string(count);
		diff += "\r\n";
	};
	auto flush_changes = [&]() {
		if (drop > 0) {
			command('D', drop);
		}
		if (!add.empty()) {
			command('A', static_cast<long>(add.size()));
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
			command('C', copy);
		}
		copy = 0;
	};
	for (std::size_t i = 0; i < old.size(); ++i) {
		const Change &c = changes[i];
		if (c.drop) {
			flush_copy();
			++drop;
		} else {
			// Neighbouring drops and additions merge into one D and one A until a kept line comes;
			// the new lines stay in order, since nothing kept stands between them.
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
			// The copy run ending in this line must be written first, or the new lines would land
			// ahead of it.
			flush_copy();
			for (const std::string &s : c.after) {
				add.push_back(&s);
			}
		}
	}
	// Only the run that the last old line left open still has something to write.
	flush_copy();
	flush_changes();
	return diff;
}

} // namespace nlgen
