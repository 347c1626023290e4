// The report's layout: node lines old and new through the change summary give the lines a
// reader sees; the whole report's heading, editions and files not used.
#include "apply/report.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Feeds made-up nodediff commands to a ChangeSummary and compares the text that comes out with
// whole expected lines. A node case passes from Feed through the summary to GatherReportNode,
// which leaves its lines in the global ReportNodes; Lines then splits that text for comparison.
// BeginChanges must come before the first Feed and EndChanges before the result is read. The tests
// of whole reports skip the summary and fill a ReportParts by hand.
void Feed(ChangeSummary &s, char command, const std::string &lines)
{
	TakeCommandLines(s, command, reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
}

std::vector<std::string> Lines(const std::string &report)
{
	// An empty line is kept as an empty string, so the blank lines between report sections are
	// compared too: "a\r\n\r\nb\r\n" gives "a", "" and "b", with from going 0, 3, 5, 8.
	std::vector<std::string> lines;
	std::size_t from = 0;
	while (from < report.size()) {
		const std::size_t end = report.find("\r\n", from);
		EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
		// EXPECT_NE does not stop the function, so the loop must. With npos, end + 2 would wrap to
		// 1 and an unfinished last line would be searched forever.
		if (end == std::string::npos) {
			break;
		}
		lines.push_back(report.substr(from, end - from));
		from = end + 2;
	}
	return lines;
}

// The report lines of a nodediff's D lines (old) and A lines (new) in one block of net
// 1337:3.
std::vector<std::string> NodeLines(const std::string &old_lines, const std::string &new_lines)
{
	auto s = std::make_unique<ChangeSummary>();
	BeginChanges(*s);
	s->each = &GatherReportNode;
	// ReportNodes outlives the call; without the clear, the lines of the previous case would stand
	// before those of this one.
	ReportNodes.clear();
	// Copied lines set the zone and net, so that a bare ",5,..." is reported as 1337:3/5. Being
	// unchanged, they add no report lines themselves.
	Feed(*s, 'C', ";A header\r\nZone,1337,Zone,x,x,x,0\r\nHost,3,Net,x,x,x,0\r\n");
	// The old lines go in before the new ones, as one block, which lets a node number found in
	// both be reported as changed rather than removed and added. An empty side sends no command at
	// all.
	if (!old_lines.empty()) {
		Feed(*s, 'D', old_lines);
	}
	if (!new_lines.empty()) {
		Feed(*s, 'A', new_lines);
	}
	EndChanges(*s);
	return Lines(ReportNodes);
}

// Longer than a whole report line. "added   1337:3/9 " takes 17 columns, so 62 of the 90 letters
// remain at 79 and the place and sysop drop out.
const std::string LongName(90, 'N');

struct NodeCase {
	const char *what;
	std::string old_lines;
	std::string new_lines;
	std::vector<std::string> expected;
};

TEST(ReportLayout, NodeLinesOldAndNewGiveTheLinesAReaderSees)
{
	// An old and a new value share a line while they fit: the short flags need 17 + 19 + 4 + 19 =
	// 59 columns. With 47 characters each they would need 115, so the new value moves to a second
	// line, where "-> " is indented to start both values at column 17.
	const NodeCase cases[] = {
	    {"an added Hub",
	     "",
	     "Hub,100,Noverdu_BBS,St._Paul_MN_US,Jonah_Clausen,-Unpublished-,9600,CM\r\n",
	     {"added   Hub 1337:3/100 Noverdu BBS, St. Paul MN US, Jonah Clausen"}},
	    {"a removed node",
	     ",999,Old_Board,Oslo_NO,Kari_Nordmann,47-22-000000,9600,CM\r\n",
	     "",
	     {"removed 1337:3/999 Old Board, Oslo NO, Kari Nordmann"}},
	    {"a changed flag",
	     ",5,Five,Here,Sysop_Five,1-555,9600,CM,ITN,INA:five.org\r\n",
	     ",5,Five,Here,Sysop_Five,1-555,9600,CM,IBN,INA:five.org\r\n",
	     {"changed 1337:3/5 Five, Here, Sysop Five",
	      "          flags: CM,ITN,INA:five.org -> CM,IBN,INA:five.org"}},
	    {"a changed name and phone together",
	     ",7,Old_Name,Here,Sysop,1-555-1234,9600,CM\r\n",
	     ",7,New_Name,Here,Sysop,1-555-9999,9600,CM\r\n",
	     {"changed 1337:3/7 New Name, Here, Sysop", "          name: Old Name -> New Name",
	      "          phone: 1-555-1234 -> 1-555-9999"}},
	    {"a node going down",
	     ",8,Eight,Here,Sysop,1-555,9600,CM\r\n",
	     "Down,8,Eight,Here,Sysop,1-555,9600,CM\r\n",
	     {"changed Down 1337:3/8 Eight, Here, Sysop", "          status: (none) -> Down"}},
	    {"a long name cut at 79 columns",
	     "",
	     ","
	     "9," +
	         LongName + ",Here,Sysop,1-555,9600,CM\r\n",
	     {("added   1337:3/9 " + LongName).substr(0, 79)}},
	    {"a long changed value on two lines",
	     ",6,Six,Here,Sysop,1-555,9600,CM,INA:" + std::string(40, 'a') + "\r\n",
	     ",6,Six,Here,Sysop,1-555,9600,CM,INA:" + std::string(40, 'b') + "\r\n",
	     {"changed 1337:3/6 Six, Here, Sysop",
	      "          flags: CM,INA:" + std::string(40, 'a'),
	      "              -> CM,INA:" + std::string(40, 'b')}},
	    {"control characters shown as ?, bytes above 127 as they are",
	     "",
	     ",4,Caf\x82_\x1b[2J,Z\xfcrich,Bel\x07,1-555,9600,CM\r\n",
	     {"added   1337:3/4 Caf\x82 ?[2J, Z\xfcrich, Bel?"}},
	    {"in nodelist order within a block",
	     ",2,Two,x,x,x,0\r\n,4,Four,x,x,x,0\r\n",
	     ",1,One,x,x,x,0\r\n,3,Three,x,x,x,0\r\n,4,Four_New,x,x,x,0\r\n",
	     {"added   1337:3/1 One, x, x", "removed 1337:3/2 Two, x, x",
	      "added   1337:3/3 Three, x, x", "changed 1337:3/4 Four New, x, x",
	      "          name: Four -> Four New"}},
	};
	for (const NodeCase &c : cases) {
		SCOPED_TRACE(c.what);
		const std::vector<std::string> lines = NodeLines(c.old_lines, c.new_lines);
		EXPECT_EQ(lines, c.expected);
		// Holds the width for each line whatever the case expects; the size leaves out the CR LF,
		// which Lines has removed.
		for (const std::string &line : lines) {
			EXPECT_LE(line.size(), ReportColumns);
		}
	}
}

TEST(ReportLayout, EveryNodeOfALargeBlockIsListed)
{
	// More nodes than a block keeps for matching: the rest are listed as they come.
	std::string added;
	// Each number is used once, so no two lines can merge into one node.
	for (int i = 1; i <= static_cast<int>(BlockNodes) + 50; ++i) {
		added.append(",").append(std::to_string(i)).append(",N,x,x,x,0\r\n");
	}
	const std::vector<std::string> lines = NodeLines("", added);
	// Only the count is compared: one line for each added node, with none lost once the block is
	// full.
	EXPECT_EQ(lines.size(), BlockNodes + 50);
}

TEST(ReportLayout, CountsTheNodesTheNewEditionLists)
{
	auto s = std::make_unique<ChangeSummary>();
	BeginChanges(*s);
	// Node 2 is only in the old edition and lines starting with ";" are no nodes, so neither adds
	// to the count.
	s->count_listed = true;
	Feed(*s, 'C',
	     ";A header\r\nZone,1337,Zone,x,x,x,0\r\nHost,3,Net,x,x,x,0\r\n,1,A,x,x,x,0\r\n");
	Feed(*s, 'D', ",2,B,x,x,x,0\r\n");
	Feed(*s, 'A', ",3,C,x,x,x,0\r\n;S comment\r\n,4,D,x,x,x,0\r\n");
	EndChanges(*s);
	EXPECT_EQ(s->nodes_listed, 5u); // the zone, the host, nodes 1, 3 and 4
}

TEST(ReportLayout, EditionTitleFromTheFirstLine)
{
	// The title loses ";A " and ends before " -- ", or before the " : " of the checksum when there
	// is no day part; with neither it runs to the end of the line.
	EXPECT_EQ(EditionTitle(
	              ";A tqwnet Nodelist for Friday, February 24, 2023 -- Day number 055 : 19826"),
	          "tqwnet Nodelist for Friday, February 24, 2023");
	EXPECT_EQ(EditionTitle(";A Local segment : 12345"), "Local segment");
	EXPECT_EQ(EditionTitle(";A Local segment"), "Local segment");
}

// 3 January 2027, 14:08, packed as a file time.
constexpr uint32_t When = (uint32_t{(2027 - 1980) << 9 | 1 << 5 | 3} << 16) | (14 << 11 | 8 << 5);

TEST(ReportLayout, AReportOfOneEdition)
{
	ReportParts parts;
	parts.when = When;
	InstalledEdition e;
	e.name = String255("NODELIST.055");
	e.source = String255("NODEDIFF.055 in NODEDIFF.Z55");
	e.applied_to = String255("NODELIST.048");
	e.first_line =
	    String255(";A tqwnet Nodelist for Friday, February 24, 2023 -- Day number 055 : 19826");
	e.added = 1;
	e.listed = 103;
	// Node lines arrive finished, each with its own CR LF, as GatherReportNode leaves them.
	e.nodes = "added   1337:3/177 Noverdu BBS, St. Paul MN US, Jonah Clausen\r\n";
	parts.editions.push_back(e);
	const std::vector<std::string> expected = {
	    "Nodelist report of 3 Jan 2027 14:08: NODELIST.055 installed.",
	    "",
	    "NODELIST.055, from NODEDIFF.055 in NODEDIFF.Z55 applied to NODELIST.048",
	    "  tqwnet Nodelist for Friday, February 24, 2023, day 055",
	    "  1 node added, 0 removed, 0 changed; 103 nodes listed.",
	    "",
	    "added   1337:3/177 Noverdu BBS, St. Paul MN US, Jonah Clausen",
	};
	EXPECT_EQ(Lines(ComposeReport(parts)), expected);
	// The same parts serve again: the dry flag alone changes the wording to "would be installed".
	// ReportHeading returns its line without a CR LF.
	parts.dry = true;
	EXPECT_EQ(
	    ReportHeading(parts),
	    "Nodelist report of 3 Jan 2027 14:08 (dry run): NODELIST.055 would be installed.");
}

TEST(ReportLayout, NothingInstalledSaysSoAndWhyInWrappedLines)
{
	ReportParts parts;
	parts.when = When;
	// The first text is the headline, indented by 2, and the second the reason, indented by 4. The
	// reason wraps between words: its first line ends at column 77 with "a", and "command" would
	// take it to 85.
	parts.not_used.push_back(
	    {"NODEDIFF.Z62 not used! Kept in the inbound directory.",
	     "NODEDIFF.062 does not apply to NODELIST.055: possible corrupt nodediff, a command "
	     "reads past the end of the file."});
	parts.failed_programs.push_back("CRASHLIST ended with exit code 3");
	const std::vector<std::string> lines = Lines(ComposeReport(parts));
	const std::vector<std::string> expected = {
	    "Nodelist report of 3 Jan 2027 14:08: nothing installed.",
	    "",
	    "Not used:",
	    "  NODEDIFF.Z62 not used! Kept in the inbound directory.",
	    "    NODEDIFF.062 does not apply to NODELIST.055: possible corrupt nodediff, a",
	    "    command reads past the end of the file.",
	    "",
	    "Processors that failed:",
	    "  CRASHLIST ended with exit code 3",
	};
	EXPECT_EQ(lines, expected);
}

} // namespace
