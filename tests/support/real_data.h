// The real nodelist updates kept beside the checkout (or beside the folder of work trees
// that holds it): one folder an update, with NODELIST.ooo, NODEDIFF.nnn and expected.nnn.
#pragma once

#include <string>
#include <vector>

namespace testsupport
{

struct RealUpdate {
	std::string folder; // host path of the update's folder
	std::string list;   // file names in it
	std::string diff;
	std::string expected;
};

// Every complete update found; empty when the data is not there.
std::vector<RealUpdate> RealUpdates();

} // namespace testsupport
