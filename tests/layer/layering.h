// The layering check: every `#include "..."` of the source tree against the table of
// allowed arrows in the tree's ARCHITECTURE.md.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace layering
{

// Each room (a folder, as the table names it) with the rooms it may include.
using Table = std::map<std::string, std::set<std::string>>;

// Reads the table that follows the heading row "| Room | May include |" in the text of
// ARCHITECTURE.md: one row a room, the rooms in backticks, "-" for none, "every room" for
// all. Empty when there is no such table.
Table ReadTable(const std::string &markdown);

// The room a path below the tree belongs to: the longest room that is the path or a folder
// above it; empty when it is in none.
std::string RoomOf(const Table &table, const std::string &path);

// Every fault of the tree at root, one line each, "file:line: ...": an include that
// crosses to a room its room may not include, an include of no room's file, a source
// file of no room, and a tree without a table.
std::vector<std::string> CheckTree(const std::string &root);

} // namespace layering
