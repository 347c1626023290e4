// The form of one node-list line and the address it gives a node. A node line is a keyword
// (Zone, Region, Host, Hub, Pvt, Hold, Down, or nothing), a node number and further
// fields, all separated by commas; a line starting with ";" is a comment. Zone, Region and
// Host lines open a zone or a net; the lines after them belong to it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

constexpr std::size_t MinimumFields = 7;

enum class Keyword : uint8_t { None, Zone, Region, Host, Hub, Pvt, Hold, Down };

enum class LineForm : uint8_t {
	Node,           // a known keyword and a node number (the field count is not looked at)
	Comment,        // starts with ";"
	Empty,          // nothing on the line
	UnknownKeyword, // the first field is no keyword
	BadNumber,      // the second field is not a number of 1 to 9 digits
};

struct NodeLine {
	LineForm form = LineForm::Empty;
	Keyword keyword = Keyword::None;
	uint32_t number = 0;
};

NodeLine ParseNodeLine(const uint8_t *chars, std::size_t length);

// A node's address, zone:net/node.
struct NodeAddress {
	uint32_t zone = 0;
	uint32_t net = 0;
	uint32_t node = 0;
	auto operator<=>(const NodeAddress &) const = default; // by zone, then net, then node
};

// The zone and net that the lines read so far have opened; 0 before any.
struct NodeContext {
	uint32_t zone = 0;
	uint32_t net = 0;
};

// The address of a node line, moving the context on for Zone, Region and Host lines:
// Zone z is z:z/0, Region or Host n is zone:n/0, any other node n is zone:net/n.
NodeAddress AddressOf(NodeContext &context, const NodeLine &line);

// "2:250/14" into text (at least 32 characters); its length.
std::size_t FormatAddress(const NodeAddress &address, char *text, std::size_t capacity);
