/*
 * Finds the folders of real nodelist updates in either of two places relative to the source
 * directory. A folder counts only if it holds a list, a diff and an expected result, told apart by
 * the start of their names.
 */
#include "tests/support/real_data.h"

#include <algorithm>
#include <filesystem>

namespace testsupport
{

std::vector<RealUpdate> RealUpdates()
{
	namespace fs = std::filesystem;
	fs::path data = fs::path(KORVEL_SOURCE_DIR) / ".." / "shared" / "data" / "nodelists";
	if (!fs::is_directory(data)) {
		data = fs::path(KORVEL_SOURCE_DIR) / ".." / ".." / "shared" / "data" / "nodelists";
	}
	std::vector<RealUpdate> updates;
	if (!fs::is_directory(data)) {
		return updates;
	}
	for (const auto &folder : fs::directory_iterator(data)) {
		if (!folder.is_directory()) {
			continue;
		}
		RealUpdate u;
		u.folder = folder.path().string();
		for (const auto &f : fs::directory_iterator(folder.path())) {
			const std::string name = f.path().filename().string();
			if (name.rfind("NODELIST.", 0) == 0) {
				u.list = name;
			} else if (name.rfind("NODEDIFF.", 0) == 0) {
				u.diff = name;
			} else if (name.rfind("expected.", 0) == 0) {
				u.expected = name;
			}
		}
		if (!u.list.empty() && !u.diff.empty() && !u.expected.empty()) {
			updates.push_back(u);
		}
	}
	// Directory iteration has no fixed order, so sorting by folder keeps the order of the updates
	// the same from run to run.
	std::sort(updates.begin(), updates.end(),
	          [](const RealUpdate &a, const RealUpdate &b) { return a.folder < b.folder; });
	return updates;
}

} // namespace testsupport
