/*
 * Holds the quoted includes of a source tree against the table of rooms in its ARCHITECTURE.md.
 * CheckTree drives the work: it has ReadTable turn the document into a map, gathers the .cpp and
 * .h files, and looks up the room of each file and of each include target with RoomOf. An arrow
 * between two different rooms must be in the map. Faults are gathered as lines of text and
 * returned together, and nothing is kept between calls.
 */
#include "tests/layer/layering.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace layering
{

namespace fs = std::filesystem;

namespace
{

// Sought in a lower-cased cell, so this text must stay in lower case.
const char *const kEveryRoom = "every room";

std::vector<std::string> Cells(const std::string &row)
{
	std::vector<std::string> cells;
	std::string cell;
	// In a row without a bar, find gives npos and adding 1 wraps to 0; the scan then meets no bar
	// and returns no cells. A cell is stored only when its closing bar is reached, so text after
	// the last bar is dropped.
	for (std::size_t i = row.find('|') + 1; i < row.size(); ++i) {
		if (row[i] == '|') {
			cells.push_back(cell);
			cell.clear();
		} else {
			cell += row[i];
		}
	}
	return cells;
}

std::vector<std::string> Quoted(const std::string &cell)
{
	std::vector<std::string> names;
	for (std::size_t open = cell.find('`'); open != std::string::npos;) {
		const std::size_t close = cell.find('`', open + 1);
		if (close == std::string::npos) {
			break;
		}
		std::string name = cell.substr(open + 1, close - open - 1);
		// Room names are kept without a final slash, because RoomOf looks for the slash itself:
		// "top/" is stored as "top".
		while (!name.empty() && name.back() == '/') {
			name.pop_back();
		}
		if (!name.empty()) {
			names.push_back(name);
		}
		open = cell.find('`', close + 1);
	}
	return names;
}

// The name a line's #include "..." writes; false for any other line (<...> among them).
bool IncludeOf(const std::string &line, std::string &target)
{
	std::size_t i = line.find_first_not_of(" \t");
	if (i == std::string::npos || line[i] != '#') {
		return false;
	}
	i = line.find_first_not_of(" \t", i + 1);
	// Only these seven letters are compared. A longer word such as include_next fails at the next
	// test, where a quote must follow.
	if (i == std::string::npos || line.compare(i, 7, "include") != 0) {
		return false;
	}
	i = line.find_first_not_of(" \t", i + 7);
	if (i == std::string::npos || line[i] != '"') {
		return false;
	}
	const std::size_t end = line.find('"', i + 1);
	if (end == std::string::npos) {
		return false;
	}
	target = line.substr(i + 1, end - i - 1);
	return true;
}

std::string Lower(std::string text)
{
	// The parameter is unsigned char because tolower is undefined for negative values other than
	// EOF, which a plain char above 0x7F can be.
	std::transform(text.begin(), text.end(), text.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return text;
}

bool IsSource(const fs::path &path)
{
	const std::string ext = path.extension().string();
	return ext == ".cpp" || ext == ".h";
}

} // namespace

Table ReadTable(const std::string &markdown)
{
	Table table;
	std::istringstream in(markdown);
	std::string line;
	bool inside = false;
	std::vector<std::string> every; // the rooms that may include all
	while (std::getline(in, line)) {
		if (!inside) {
			const std::vector<std::string> cells = Cells(line);
			inside = line.find('|') != std::string::npos && cells.size() >= 2 &&
			         Lower(cells[0]).find("room") != std::string::npos &&
			         Lower(cells[1]).find("may include") != std::string::npos;
			if (inside) {
				std::getline(in, line); // the row of dashes
			}
			continue;
		}
		// The first line without a bar ends the table, so a later table in the document is not
		// read.
		if (line.find('|') == std::string::npos) {
			break;
		}
		const std::vector<std::string> cells = Cells(line);
		if (cells.size() < 2) {
			break;
		}
		for (const std::string &room : Quoted(cells[0])) {
			// Creates the entry even if the second cell names nothing. A room marked "-" must
			// still be in the map, or its files would count as being in no room.
			std::set<std::string> &allowed = table[room];
			for (const std::string &to : Quoted(cells[1])) {
				allowed.insert(to);
			}
			if (Lower(cells[1]).find(kEveryRoom) != std::string::npos) {
				every.push_back(room);
			}
		}
	}
	// Done after the last row, since a row saying "every room" may stand above rooms not yet read.
	// The key table[room] already exists, so the map does not grow while it is walked.
	for (const std::string &room : every) {
		for (const auto &[other, allowed] : table) {
			table[room].insert(other);
		}
	}
	return table;
}

std::string RoomOf(const Table &table, const std::string &path)
{
	std::string best;
	for (const auto &[room, allowed] : table) {
		// The slash test keeps "a/lower/x.h" out of the room "a/low", whose name is merely a
		// prefix of it.
		const bool inside = path == room || (path.size() > room.size() &&
		                                      path.compare(0, room.size(), room) == 0 &&
		                                      path[room.size()] == '/');
		if (inside && room.size() > best.size()) {
			best = room;
		}
	}
	return best;
}

std::vector<std::string> CheckTree(const std::string &root)
{
	std::vector<std::string> faults;
	std::ifstream doc(fs::path(root) / "ARCHITECTURE.md");
	std::stringstream text;
	// If the document cannot be opened, the text stays empty and so does the table, which gives
	// the same fault as a document without one.
	text << doc.rdbuf();
	const Table table = ReadTable(text.str());
	if (table.empty()) {
		faults.push_back(root + "/ARCHITECTURE.md: no table of rooms and what they may include");
		return faults;
	}

	std::vector<std::string> files;
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(root, ec);
	     !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
		const std::string name = it->path().filename().string();
		// Dot folders and build folders are skipped only directly below the root; one deeper down
		// is searched like any other. The iterator must be told before the loop advances it, or it
		// would already have gone inside.
		if (it->is_directory() && it.depth() == 0 &&
		    (name.starts_with('.') || name.starts_with("build"))) {
			it.disable_recursion_pending();
			continue;
		}
		if (it->is_regular_file() && IsSource(it->path())) {
			// Relative and with forward slashes, the form in which the table writes its rooms.
			files.push_back(fs::relative(it->path(), root).generic_string());
		}
	}
	// Directory order is unspecified; sorting gives the faults a stable order.
	std::sort(files.begin(), files.end());

	for (const std::string &file : files) {
		const std::string room = RoomOf(table, file);
		if (room.empty()) {
			faults.push_back(file + ": in no room of the table");
			continue;
		}
		const std::set<std::string> &allowed = table.at(room);
		std::ifstream in(fs::path(root) / file);
		std::string line;
		for (int number = 1; std::getline(in, line); ++number) {
			std::string target;
			if (!IncludeOf(line, target)) {
				continue;
			}
			// An include the compiler finds beside the file is of that folder's room.
			const fs::path beside = fs::path(file).parent_path() / target;
			if (fs::exists(fs::path(root) / beside, ec)) {
				// RoomOf compares plain text, so the path must be normalised first: "../dos/dos.h"
				// in platform/host would otherwise count as platform/host instead of platform/dos.
				// A target not found beside the file is taken as a path from the root.
				target = beside.lexically_normal().generic_string();
			}
			const std::string to = RoomOf(table, target);
			const std::string where = file + ":" + std::to_string(number) + ": ";
			if (to.empty()) {
				faults.push_back(where + "includes \"" + target + "\", of no room");
			} else if (to != room && !allowed.contains(to)) {
				faults.push_back(where + room + " may not include " + to + " (\"" + target +
				                 "\")");
			}
		}
	}
	return faults;
}

} // namespace layering
