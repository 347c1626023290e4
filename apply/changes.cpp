#include "apply/changes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{

// Lines of the old edition move the old side's zone and net on, lines of the new edition
// the new side's; only a line that opens a zone or net can, so others are passed over
// unless they are nodes of a block.
bool MayOpenNet(const uint8_t *line, std::size_t length)
{
	return length > 0 && (line[0] == 'Z' || line[0] == 'R' || line[0] == 'H');
}

// An entry of the kind at the address with the lines of the nodes given (either may be
// none).
void Fill(ChangeEntry &e, ChangeKind kind, const NodeAddress &address, const BlockSide *old_side,
          const BlockNode *old_node, const BlockSide *new_side, const BlockNode *new_node)
{
	e.kind = kind;
	e.address = address;
	e.old_length = 0;
	e.new_length = 0;
	if (old_node != nullptr) {
		e.old_length = static_cast<uint8_t>(old_node->length);
		std::memcpy(e.old_line, old_side->text + old_node->text_at, old_node->length);
	}
	if (new_node != nullptr) {
		e.new_length = static_cast<uint8_t>(new_node->length);
		std::memcpy(e.new_line, new_side->text + new_node->text_at, new_node->length);
	}
}

// A node of the block kept for matching; one beyond the block's room is counted as added
// or removed at once, and handed to the sink so.
void Keep(ChangeSummary &s, BlockSide &side, ChangeKind kind, const NodeAddress &address,
          const uint8_t *line, std::size_t length)
{
	const std::size_t kept = std::min(length, ShownLineChars);
	if (side.count == BlockNodes || side.text_used + kept > BlockTextBytes) {
		++(kind == ChangeKind::Added ? s.nodes_added : s.nodes_removed);
		if (s.each != nullptr) {
			static ChangeEntry alone;
			alone = ChangeEntry{};
			alone.kind = kind;
			alone.address = address;
			const bool added = kind == ChangeKind::Added;
			std::memcpy(added ? alone.new_line : alone.old_line, line, kept);
			(added ? alone.new_length : alone.old_length) = static_cast<uint8_t>(kept);
			s.each(alone);
		}
		return;
	}
	BlockNode &n = side.nodes[side.count++];
	n.address = address;
	n.text_at = static_cast<uint32_t>(side.text_used);
	n.length = static_cast<uint16_t>(kept);
	n.matched = false;
	std::memcpy(side.text + side.text_used, line, kept);
	side.text_used += kept;
}

void List(ChangeSummary &s, ChangeKind kind, const NodeAddress &address, const BlockSide *old_side,
          const BlockNode *old_node, const BlockSide *new_side, const BlockNode *new_node)
{
	std::size_t &of_kind = s.listed_of[static_cast<std::size_t>(kind)];
	if (of_kind == ListedEach) {
		return;
	}
	++of_kind;
	Fill(s.listed[s.listed_count++], kind, address, old_side, old_node, new_side, new_node);
}

// Hands the settled block's entries to the sink in nodelist order: the dropped nodes
// (changed ones with their new line) in the old edition's order and the nodes added that
// replace none in the new one's, merged by address.
void HandOnBlock(ChangeSummary &s, const uint16_t *partner)
{
	static ChangeEntry entry;
	const BlockSide &r = s.removed;
	const BlockSide &a = s.added;
	std::size_t i = 0;
	std::size_t j = 0;
	for (;;) {
		while (j < a.count && a.nodes[j].matched) {
			++j;
		}
		if (i == r.count && j == a.count) {
			return;
		}
		if (i < r.count && (j == a.count || !(a.nodes[j].address < r.nodes[i].address))) {
			const BlockNode &x = r.nodes[i];
			if (x.matched) {
				Fill(entry, ChangeKind::Changed, x.address, &r, &x, &a,
				     &a.nodes[partner[i]]);
			} else {
				Fill(entry, ChangeKind::Removed, x.address, &r, &x, nullptr,
				     nullptr);
			}
			++i;
		} else {
			Fill(entry, ChangeKind::Added, a.nodes[j].address, nullptr, nullptr, &a,
			     &a.nodes[j]);
			++j;
		}
		s.each(entry);
	}
}

// Pairs the block's dropped and added nodes by address, counts and lists them, and
// empties the block.
void SettleBlock(ChangeSummary &s)
{
	BlockSide &r = s.removed;
	BlockSide &a = s.added;
	if (r.count == 0 && a.count == 0) {
		return;
	}
	// Sorted indices of both sides, by address and then by order, for a merge.
	static uint16_t by_key_r[BlockNodes];
	static uint16_t by_key_a[BlockNodes];
	for (std::size_t i = 0; i < r.count; ++i) {
		by_key_r[i] = static_cast<uint16_t>(i);
	}
	for (std::size_t i = 0; i < a.count; ++i) {
		by_key_a[i] = static_cast<uint16_t>(i);
	}
	const auto order = [](const BlockSide &side) {
		return [&side](uint16_t x, uint16_t y) {
			return side.nodes[x].address != side.nodes[y].address
			           ? side.nodes[x].address < side.nodes[y].address
			           : x < y;
		};
	};
	std::sort(by_key_r, by_key_r + r.count, order(r));
	std::sort(by_key_a, by_key_a + a.count, order(a));
	uint16_t partner[BlockNodes];
	std::size_t i = 0;
	std::size_t j = 0;
	while (i < r.count && j < a.count) {
		BlockNode &x = r.nodes[by_key_r[i]];
		BlockNode &y = a.nodes[by_key_a[j]];
		if (x.address < y.address) {
			++i;
		} else if (y.address < x.address) {
			++j;
		} else {
			x.matched = true;
			y.matched = true;
			partner[by_key_r[i]] = by_key_a[j];
			++i;
			++j;
		}
	}
	// In the nodediff's order: the dropped nodes (changed ones with their new line), then
	// the nodes added that replace none.
	for (std::size_t k = 0; k < r.count; ++k) {
		const BlockNode &x = r.nodes[k];
		if (x.matched) {
			++s.nodes_changed;
			List(s, ChangeKind::Changed, x.address, &r, &x, &a, &a.nodes[partner[k]]);
		} else {
			++s.nodes_removed;
			List(s, ChangeKind::Removed, x.address, &r, &x, nullptr, nullptr);
		}
	}
	for (std::size_t k = 0; k < a.count; ++k) {
		const BlockNode &y = a.nodes[k];
		if (!y.matched) {
			++s.nodes_added;
			List(s, ChangeKind::Added, y.address, nullptr, nullptr, &a, &y);
		}
	}
	if (s.each != nullptr) {
		HandOnBlock(s, partner);
	}
	r.count = 0;
	r.text_used = 0;
	a.count = 0;
	a.text_used = 0;
}

} // namespace

void BeginChanges(ChangeSummary &s)
{
	s.old_context = {};
	s.new_context = {};
	s.removed.count = 0;
	s.removed.text_used = 0;
	s.added.count = 0;
	s.added.text_used = 0;
	s.nodes_added = 0;
	s.nodes_removed = 0;
	s.nodes_changed = 0;
	s.lines_added = 0;
	s.lines_copied = 0;
	s.listed_count = 0;
	s.listed_of[0] = 0;
	s.listed_of[1] = 0;
	s.listed_of[2] = 0;
	s.each = nullptr;
	s.count_listed = false;
	s.nodes_listed = 0;
}

void TakeCommandLines(ChangeSummary &s, char command, const uint8_t *bytes, std::size_t count)
{
	if (command == 'C') {
		SettleBlock(s);
	}
	const uint8_t *p = bytes;
	const uint8_t *end = bytes + count;
	while (p < end) {
		const auto *lf = static_cast<const uint8_t *>(
		    std::memchr(p, 0x0A, static_cast<std::size_t>(end - p)));
		const uint8_t *next = lf != nullptr ? lf + 1 : end;
		std::size_t length = static_cast<std::size_t>((lf != nullptr ? lf : end) - p);
		if (length > 0 && p[length - 1] == 0x0D) {
			--length;
		}
		const bool listed = s.count_listed && command != 'D';
		if (command != 'C' || listed || MayOpenNet(p, length)) {
			const NodeLine line = ParseNodeLine(p, length);
			if (line.form == LineForm::Node) {
				s.nodes_listed += listed ? 1 : 0;
				if (command != 'A') {
					const NodeAddress at = AddressOf(s.old_context, line);
					if (command == 'D') {
						Keep(s, s.removed, ChangeKind::Removed, at, p,
						     length);
					}
				}
				if (command != 'D') {
					const NodeAddress at = AddressOf(s.new_context, line);
					if (command == 'A') {
						Keep(s, s.added, ChangeKind::Added, at, p, length);
					}
				}
			}
		}
		p = next;
		if (command == 'A') {
			++s.lines_added;
		} else if (command == 'C') {
			++s.lines_copied;
		}
	}
}

void EndChanges(ChangeSummary &s)
{
	// No C follows the last block to settle it.
	SettleBlock(s);
}

namespace
{

// Where the text of both lines is shown from: the start of the field in which they first
// differ.
std::size_t ShowFrom(std::string_view a, std::string_view b)
{
	// For "12,Foo,X" and "12,Fox,X" the scan stops at 5 and steps back to 3, just after the comma.
	// Looking for it in a alone is enough, since both lines are the same up to i. Two equal lines
	// give the start of their last field.
	std::size_t i = 0;
	while (i < a.size() && i < b.size() && a[i] == b[i]) {
		++i;
	}
	while (i > 0 && a[i - 1] != ',') {
		--i;
	}
	return i;
}

// Fills exactly width characters, padding with blanks, so that the separator after the left column
// stands at the same place in every row. The ".." is taken out of the width, not added to it.
std::size_t Column(std::string_view line, std::size_t from, std::size_t width, char *out)
{
	std::size_t n = 0;
	if (from > 0 && width >= 2) {
		out[n++] = '.';
		out[n++] = '.';
	}
	const std::string_view shown = line.substr(std::min(from, line.size()));
	const std::size_t take = std::min(shown.size(), width - n);
	std::memcpy(out + n, shown.data(), take);
	n += take;
	while (n < width) {
		out[n++] = ' ';
	}
	return n;
}

} // namespace

std::size_t FirstDifferingField(const ChangeEntry &e)
{
	return ShowFrom(std::string_view(e.old_line, e.old_length),
	                std::string_view(e.new_line, e.new_length));
}

std::size_t SideBySide(const ChangeEntry &e, std::size_t width, char *text, std::size_t capacity)
{
	const std::string_view old_line(e.old_line, e.old_length);
	const std::string_view new_line(e.new_line, e.new_length);
	// Three characters go to the separator: a width of 80 gives columns of (80 - 3) / 2 = 38, 79
	// characters in all.
	const std::size_t column = (std::min(width, capacity) - 3) / 2;
	const bool both_fit = old_line.size() <= column && new_line.size() <= column;
	const std::size_t from = both_fit ? 0 : ShowFrom(old_line, new_line);
	std::size_t n = Column(old_line, from, column, text);
	std::memcpy(text + n, " | ", 3);
	n += 3;
	n += Column(new_line, from, column, text + n);
	// The right column's padding is dropped; the text is unterminated and the returned length is
	// its only end.
	while (n > 0 && text[n - 1] == ' ') {
		--n;
	}
	return n;
}
