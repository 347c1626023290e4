// Newest numbered edition: the date and time decide, only all-digit extensions count,
// directories never do.
#include "apply/run_files.h"
#include "apply/select.h"
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using testsupport::SetHostTime;

TEST(IsAllDigits, OnlyDigitsPass)
{
	EXPECT_TRUE(IsAllDigits("334"));
	EXPECT_TRUE(IsAllDigits("1"));
	EXPECT_TRUE(IsAllDigits("01"));
	EXPECT_TRUE(IsAllDigits(""));
	EXPECT_FALSE(IsAllDigits("A41"));
	EXPECT_FALSE(IsAllDigits("34A"));
	EXPECT_FALSE(IsAllDigits("ZIP"));
	EXPECT_FALSE(IsAllDigits("NODELIST")); // the extension of a name without "."
	EXPECT_FALSE(IsAllDigits(" 34"));
}

class SelectTest : public testsupport::TempDriveTest
{
protected:
	void TearDown() override
	{
		EXPECT_EQ(rtl::PendingIoError(), 0);
		TempDriveTest::TearDown();
	}
	void File(const std::string &name, int year, int month, int day, int hour = 12)
	{
		Write(name, "x");
		SetHostTime(Host(name), year, month, day, hour);
	}
};

TEST_F(SelectTest, TheLatestWrittenNumberedEditionWins)
{
	File("NODELIST.334", 2025, 1, 3);
	File("NODELIST.341", 2025, 1, 10);
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "NODELIST.341");
	// The date decides, not the number.
	SetHostTime(Host("NODELIST.334"), 2025, 1, 11);
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "NODELIST.334");
	// Short and padded numbers are numbers too; a later second within the day counts.
	File("NODELIST.1", 2025, 1, 11, 13);
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "NODELIST.1");
}

TEST_F(SelectTest, NamesThatAreNotNumberedEditionsAreNeverChosen)
{
	File("NODELIST.001", 2020, 1, 1);
	File("NODELIST.ZIP", 2025, 1, 1);
	File("NODELIST.A41", 2025, 1, 1);
	File("NODELIST.34A", 2025, 1, 1);
	File("NODELIST", 2025, 1, 1);
	testsupport::MakeHostDir(Host("NODELIST.999"));
	SetHostTime(Host("NODELIST.999"), 2025, 6, 1);
	File("NODEDIFF.555", 2025, 6, 1);
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "NODELIST.001");
	SelectNewestNodediff();
	EXPECT_EQ(DiffName.str(), "NODEDIFF.555");
}

TEST_F(SelectTest, HiddenAndSystemFilesAreCandidates)
{
	File("NODELIST.334", 2025, 1, 3);
	File("NODELIST.341", 2025, 1, 10);
	testsupport::SetHostDosAttrib(Host("NODELIST.341"), 0x02 | 0x04);
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "NODELIST.341");
}

TEST_F(SelectTest, OfEqualTimesTheOneTheSearchReturnsLaterWins)
{
	File("NODEDIFF.334", 2025, 1, 3);
	File("NODEDIFF.341", 2025, 1, 3);
	File("NODEDIFF.348", 2025, 1, 3);
	// The order of the directory search, as the program sees it.
	std::string last;
	dos::SearchRecord record;
	for (dos::Error e = dos::FindFirst("NODEDIFF.*", dos::FileSearchMask, record);
	     e == dos::Error::None; e = dos::FindNext(record)) {
		last = record.Name().str();
	}
	SelectNewestNodediff();
	EXPECT_EQ(DiffName.str(), last);
}

TEST_F(SelectTest, DatesFrom2044OnAreTheNewest)
{
	File("NODELIST.334", 2043, 12, 31);
	File("NODELIST.341", 2044, 1, 1);
	File("NODELIST.348", 2100, 6, 1);
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "NODELIST.348");
}

TEST_F(SelectTest, NothingFoundGivesAnEmptyName)
{
	ListName = "OLD";
	SelectNewestNodelist();
	EXPECT_EQ(ListName.str(), "");
	// A file dated 1 January 1980, 00:00 (packed 0) is chosen when it is the only one.
	File("NODEDIFF.341", 1975, 1, 1);
	SelectNewestNodediff();
	EXPECT_EQ(DiffName.str(), "NODEDIFF.341");
}

TEST_F(SelectTest, TargetListIsSearchedInTheNodelistDirectory)
{
	File("FIDO/NL/BRAMBLE.334", 2025, 1, 3);
	File("FIDO/NL/BRAMBLE.341", 2025, 1, 10);
	File("BRAMBLE.999", 2025, 2, 1);
	NodelistDir = "C:\\FIDO\\NL";
	SelectNewestTargetList("BRAMBLE");
	EXPECT_EQ(ListName.str(), "C:\\FIDO\\NL\\BRAMBLE.341");
	// An empty directory is the root of the current drive.
	NodelistDir = "";
	SelectNewestTargetList("BRAMBLE");
	EXPECT_EQ(ListName.str(), "\\BRAMBLE.999");
	NodelistDir = "C:\\NOWHERE";
	SelectNewestTargetList("BRAMBLE");
	EXPECT_EQ(ListName.str(), "");
	// A pattern longer than 79 characters is searched whole, never cut.
	const std::string deep =
	    "FIDO/NODELIST/OTHERNETS/ZONE1337/REGION13/NET1337/INCOMING/WEEKLY/EDITIONS/";
	File(deep + "BRAMBLE.341", 2025, 1, 10);
	NodelistDir =
	    "C:"
	    "\\FIDO\\NODELIST\\OTHERNETS\\ZONE1337\\REGION13\\NET1337\\INCOMING\\WEEKLY\\EDITIONS";
	SelectNewestTargetList("BRAMBLE");
	EXPECT_EQ(ListName.str(), NodelistDir.str() + "\\BRAMBLE.341");
}

// A nodelist directory deeper than 79 characters is searched whole. A search pattern cut
// short would look for another name elsewhere (here a file named like the cut, which also
// passes as numbered) and miss the editions.
TEST_F(SelectTest, TargetListInADeepNodelistDirectory)
{
	std::string host = "FIDONET";
	std::string dos_dir = "C:\\FIDONET";
	std::vector<std::string> host_levels;
	for (int level = 1; level <= 9; ++level) {
		const std::string name = "1000000" + std::to_string(level);
		host += "/" + name;
		dos_dir += "\\" + name;
		host_levels.push_back(host);
	}
	File(host + "/BRAMBLE.334", 2025, 1, 3);
	File(host + "/BRAMBLE.341", 2025, 1, 10);
	// The pattern cut at 79 characters: "C:\FIDONET\10000001\...\10000007\10000".
	const std::string cut = (dos_dir + "\\BRAMBLE.*").substr(0, 79);
	ASSERT_EQ(cut.substr(cut.rfind('\\') + 1), "10000");
	File(host_levels[6] + "/10000", 2025, 2, 1);
	NodelistDir = String255(dos_dir);
	SelectNewestTargetList("BRAMBLE");
	EXPECT_EQ(ListName.str(), dos_dir + "\\BRAMBLE.341");

	// A path that does not fit a text is never cut to a shorter one: nothing is chosen.
	NodelistDir = String255(dos_dir + "\\" + std::string(250 - dos_dir.size(), 'X'));
	SelectNewestTargetList("BRAMBLE");
	EXPECT_EQ(ListName.str(), "");
}

} // namespace
