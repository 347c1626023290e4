// The banner as a run of the program leaves it on the screen, on each kind of adapter.
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The 25 attribute lines of a screen dump.
std::vector<std::string> AttrLines(const std::string &dump)
{
	std::vector<std::string> lines;
	std::istringstream in(dump);
	std::string line;
	// Text rows 0 to 24 come first in the dump and are skipped, so entry 0 is screen row 0. A
	// shorter dump gives fewer than 25 entries, which callers must check before indexing.
	for (int i = 0; i < 50 && std::getline(in, line); ++i) {
		if (i >= 25) {
			lines.push_back(line);
		}
	}
	return lines;
}

// Takes a string, not a char, because a box character such as ─ is several bytes in UTF-8 and an
// attribute is two hex digits.
std::string Repeat(const std::string &s, int n)
{
	std::string r;
	for (int i = 0; i < n; ++i) {
		r += s;
	}
	return r;
}

TEST(BannerScreen, EveryAdapterShowsTheSameBanner)
{
	const std::string root = testsupport::MakeTempDir("e2e-banner");
	const std::string top = "┌" + Repeat("─", 77) + "┐";
	const std::string bottom = "└" + Repeat("─", 77) + "┘";
	// Border and title take 48 columns, so 23 spaces, the version (6) and " │" (2) make 79.
	const std::string title_row = "│ Korvel - Briskel Professional Nodediff Applier" +
	                              std::string(72 - 49, ' ') + "v1.38a │";
	const std::string notice_row =
	    "│" + std::string(8, ' ') +
	    "Copyright (C) 1996-2026 Korvel Developers. All rights reserved." +
	    std::string(6, ' ') + "│";
	const std::string empty_row = "│" + std::string(77, ' ') + "│";
	for (const char *video : {"vga", "mda", "cga", "ega-mono", "ega-colour", "mcga"}) {
		// Fresh options on each pass keep mode 7, the monochrome text mode, from carrying over to
		// a colour adapter.
		testsupport::RunOptions options;
		options.env["KORVEL_VIDEO"] = video;
		if (std::string(video) == "mda" || std::string(video) == "ega-mono") {
			options.env["KORVEL_VIDEO_MODE"] = "7";
		}
		const auto r = testsupport::RunKorvel(root, {}, options);
		const auto lines = testsupport::DumpLines(r.dump);
		// Stops the test here, since the indexing below needs all rows.
		ASSERT_EQ(lines.size(), 25u) << video;
		EXPECT_EQ(lines[0], top) << video;
		EXPECT_EQ(lines[1], title_row) << video;
		EXPECT_EQ(lines[2], empty_row) << video;
		EXPECT_EQ(lines[3], notice_row) << video;
		EXPECT_EQ(lines[4], bottom) << video;
		EXPECT_EQ(lines[5], "") << video;
		const auto attrs = AttrLines(r.dump);
		ASSERT_EQ(attrs.size(), 25u) << video;
		EXPECT_EQ(attrs[0], Repeat("19", 78) + "10" + "07") << video;
		// One attribute per column, 80 in all: 2 + 46 (title) + 23 + 6 (version) + 1, then 10 for
		// the right border and 07 outside the box.
		EXPECT_EQ(attrs[1], Repeat("19", 2) + Repeat("1F", 46) + Repeat("19", 23) +
		                        Repeat("1F", 6) + "19" + "10" + "07")
		    << video;
		EXPECT_EQ(attrs[3],
		          Repeat("19", 9) + Repeat("1B", 63) + Repeat("19", 6) + "10" + "07")
		    << video;
		// Only the left corner keeps 19; the rest of the bottom edge has 10, like the right
		// border.
		EXPECT_EQ(attrs[4], "19" + Repeat("10", 78) + "07") << video;
		EXPECT_EQ(attrs[5], Repeat("07", 80)) << video;
		// The banner is video memory only: none of it reaches standard error.
		EXPECT_EQ(r.err.find("Korvel -"), std::string::npos) << video;
	}
	testsupport::RemoveHostTree(root);
}

} // namespace
