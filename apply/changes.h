// What a nodediff changes, by node address. The commands' lines come in order: those a C
// copies and a D drops are lines of the old edition, those an A adds and a C copies are
// lines of the new one, so each side keeps its own zone and net. Within one block (the D
// and A commands between two C commands) a node dropped and added at the same address is
// a changed node; the other nodes dropped are removed, the other nodes added are new. The
// first entries of each kind are kept with their lines, in the nodediff's order, the rest
// only counted. korvel-check shows the first screenful of them, the run log up to
// ListedEach of each kind; the report takes every entry, in nodelist order, as each block
// is settled.
#pragma once

#include "apply/nodeline.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t ListedChanges = 20; // a screenful
constexpr std::size_t ListedEach = 20;    // entries kept of each kind
// A block holds up to this many nodes a side for matching; beyond that its nodes count
// as added or removed.
constexpr std::size_t BlockNodes = 4096;
constexpr std::size_t BlockTextBytes = 131072;
// Characters kept of each line shown: all a line can have.
constexpr std::size_t ShownLineChars = 255;

enum class ChangeKind : uint8_t { Added, Removed, Changed };

struct ChangeEntry {
	ChangeKind kind = ChangeKind::Added;
	NodeAddress address;
	uint8_t old_length = 0;
	uint8_t new_length = 0;
	char old_line[ShownLineChars] = {};
	char new_line[ShownLineChars] = {};
};

struct BlockNode {
	uint32_t text_at = 0; // in the side's text pool
	uint16_t length = 0;
	bool matched = false;
	NodeAddress address;
};

struct BlockSide {
	BlockNode nodes[BlockNodes];
	std::size_t count = 0;
	char text[BlockTextBytes] = {};
	std::size_t text_used = 0;
};

// Takes every entry in turn: those of a block in nodelist order (by address, each side in
// its own order), a node beyond a block's room at once as added or removed.
using ChangeSink = void (*)(const ChangeEntry &entry);

struct ChangeSummary {
	NodeContext old_context;
	NodeContext new_context;
	BlockSide removed;
	BlockSide added;
	uint64_t nodes_added = 0;
	uint64_t nodes_removed = 0;
	uint64_t nodes_changed = 0;
	uint64_t lines_added = 0;  // lines the A commands add
	uint64_t lines_copied = 0; // lines the C commands copy
	ChangeEntry listed[3 * ListedEach];
	std::size_t listed_count = 0;
	std::size_t listed_of[3] = {}; // by ChangeKind
	// Set after BeginChanges by a caller that wants them: every entry, and the count of
	// the nodes the new edition lists.
	ChangeSink each = nullptr;
	bool count_listed = false;
	uint64_t nodes_listed = 0; // node lines the A commands add and the C commands copy
};

void BeginChanges(ChangeSummary &summary);
// Lines of one command: a run of whole lines, each ending in CR LF. command is 'A', 'C'
// or 'D'.
void TakeCommandLines(ChangeSummary &summary, char command, const uint8_t *bytes,
                      std::size_t count);
// The nodediff has ended: the last block is settled.
void EndChanges(ChangeSummary &summary);

// Where the two lines of a changed node part: the start of the field in which they first
// differ.
std::size_t FirstDifferingField(const ChangeEntry &entry);

// The two lines of a changed node side by side in width characters: each from the field
// where they first differ (".." marks a cut start), cut to fit, with " | " between them.
std::size_t SideBySide(const ChangeEntry &entry, std::size_t width, char *text,
                       std::size_t capacity);
