// The force mode end to end: the newest numbered nodediff is applied to the newest numbered
// nodelist of the current directory, chosen by the last-write times set on disk.
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using testsupport::RunKorvel;
using testsupport::SetHostTime;

struct Dated {
	std::string name;
	int year, month, day;
};

class ForceTest : public testsupport::ScratchDirTest
{
protected:
	// A nodelist whose first line names it, and a nodediff that belongs to it.
	void List(const Dated &d) { Put(d, ";A edition " + d.name + "\r\n,1,Old_Node\r\n"); }
	void Diff(const Dated &d, const std::string &list)
	{
		Put(d, ";A edition " + list + "\r\nD2\r\nA2\r\n;A next\r\n,1,New_Node\r\n");
	}
	void Put(const Dated &d, const std::string &bytes)
	{
		const std::string path = root_ + "/" + d.name;
		testsupport::WriteHostFile(path, bytes);
		SetHostTime(path, d.year, d.month, d.day);
	}
};

TEST_F(ForceTest, TheNewestEditionsByDateAreApplied)
{
	struct Case {
		std::vector<Dated> lists;
		std::vector<Dated> diffs;
		std::string diff_belongs_to;
		std::string applied; // the Applying line's names
		std::string written;
	};
	const std::vector<Case> cases = {
	    // The date decides, not the number.
	    {{{"NODELIST.334", 2024, 1, 3}, {"NODELIST.341", 2024, 1, 10}},
	     {{"NODEDIFF.348", 2024, 1, 17}, {"NODEDIFF.341", 2024, 1, 10}},
	     "NODELIST.341",
	     "NODEDIFF.348 to NODELIST.341",
	     "NODELIST.348"},
	    {{{"NODELIST.334", 2024, 1, 12}, {"NODELIST.341", 2024, 1, 10}},
	     {{"NODEDIFF.001", 2024, 1, 17}, {"NODEDIFF.365", 2024, 1, 10}},
	     "NODELIST.334",
	     "NODEDIFF.001 to NODELIST.334",
	     "NODELIST.001"},
	    // Dates from 2044 on order like every other date.
	    {{{"NODELIST.334", 2043, 12, 31}, {"NODELIST.341", 2050, 6, 1}},
	     {{"NODEDIFF.348", 2107, 1, 1}},
	     "NODELIST.341",
	     "NODEDIFF.348 to NODELIST.341",
	     "NODELIST.348"},
	    // Extensions that are not all digits never qualify, however new.
	    {{{"NODELIST.334", 2024, 1, 3},
	      {"NODELIST.ZIP", 2025, 1, 1},
	      {"NODELIST.34A", 2025, 1, 1},
	      {"NODELIST", 2025, 1, 1}},
	     {{"NODEDIFF.341", 2024, 1, 10}, {"NODEDIFF.A41", 2025, 1, 1}},
	     "NODELIST.334",
	     "NODEDIFF.341 to NODELIST.334",
	     "NODELIST.341"},
	};
	for (const auto &c : cases) {
		testsupport::RemoveHostTree(root_);
		testsupport::MakeHostDir(root_);
		for (const auto &l : c.lists) {
			List(l);
		}
		for (const auto &d : c.diffs) {
			Diff(d, c.diff_belongs_to);
		}
		const auto r = RunKorvel(root_, {"-FORCE"});
		EXPECT_EQ(r.exit_code, 0) << c.applied << "\n" << r.err;
		EXPECT_EQ(r.err, "Applying " + c.applied + "... Done!\n\n  " + c.written +
		                     " states no checksum in its first line: not verified\n\n"
		                     "Nodes added: 0\n\n");
		EXPECT_EQ(testsupport::ReadHostFile(root_ + "/" + c.written),
		          ";A next\r\n,1,New_Node\r\n");
	}
}

TEST_F(ForceTest, ADirectoryNamedLikeAnEditionIsNeverChosen)
{
	List({"NODELIST.334", 2024, 1, 3});
	Diff({"NODEDIFF.341", 2024, 1, 10}, "NODELIST.334");
	testsupport::MakeHostDir(root_ + "/NODELIST.999");
	SetHostTime(root_ + "/NODELIST.999", 2025, 1, 1);
	const auto r = RunKorvel(root_, {"-force"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "Applying NODEDIFF.341 to NODELIST.334... Done!\n\n  NODELIST.341 states "
	                 "no checksum in its first line: not verified\n\nNodes added: 0\n\n");
}

TEST_F(ForceTest, NoNumberedNodediffIsReportedWithAnEmptyName)
{
	List({"NODELIST.334", 2024, 1, 3});
	Put({"NODEDIFF.ZIP", 2024, 1, 10}, "PK");
	const auto r = RunKorvel(root_, {"-FORCE"});
	EXPECT_EQ(r.exit_code, 66);
	EXPECT_EQ(r.err, "  NodeDiff file:  not found!\n\n");
}

} // namespace
