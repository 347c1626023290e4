// Othernets' nodediffs on real weeks: named tqwnet.d55 or FSXDIFF.A55, whose extension is
// no edition number, they make the edition of the day their new first line states, on the
// command line and in the automatic run; one whose new first line states no day is kept.
#include "tests/e2e/auto_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;

// The update of 17 to 24 February 2023: NODELIST.048 and NODEDIFF.055.
const fs::path Week = "tqwnet-2023-02-17_to_2023-02-24__2f7fd146";

class OthernetTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		const std::string data = testsupport::RealNodelistData();
		if (data.empty() || !fs::exists(fs::path(data) / Week / "NODEDIFF.055")) {
			GTEST_SKIP() << "no real nodelist data beside the checkout";
		}
		list_ = testsupport::ReadHostFile((fs::path(data) / Week / "NODELIST.048").string());
		diff_ = testsupport::ReadHostFile((fs::path(data) / Week / "NODEDIFF.055").string());
		const std::string e = testsupport::ReadHostFile((fs::path(data) / Week / "expected.055").string());
		expected_ = e.substr(0, e.size() - 1); // without its final Ctrl-Z
	}
	// The nodediff with the day number taken out of the first line it gives.
	std::string DaylessDiff() const
	{
		std::string d = diff_;
		const std::size_t at = d.find("-- Day number 055", d.find('\n'));
		return at == std::string::npos ? "" : d.erase(at, 17);
	}
	std::string list_, diff_, expected_;
};

TEST_F(OthernetTest, TheCommandLineNamesTheEditionByItsFirstLine)
{
	ASSERT_FALSE(DaylessDiff().empty());
	struct Case {
		std::string diff_name, list_name, diff;
		int exit_code;
		std::string made; // the new edition's host name, empty none
	};
	const std::vector<Case> cases = {
	    {"tqwnet.d55", "tqwnet.048", diff_, 0, "TQWNET.055"},
	    {"FSXDIFF.A55", "NODELIST.048", diff_, 0, "NODELIST.055"},
	    {"NODEDIFF.055", "NODELIST.048", diff_, 0, "NODELIST.055"}, // three digits: as always
	    {"tqwnet.d55", "tqwnet.048", DaylessDiff(), 65, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.diff_name);
		testsupport::RemoveHostTree(Host("W"));
		Write("W/" + c.list_name, list_);
		Write("W/" + c.diff_name, c.diff);
		testsupport::RunOptions options;
		options.cwd_relative = "W";
		options.env["KORVEL_VERIFY"] = c.exit_code == 0 ? "on" : "off";
		const auto r = testsupport::RunKorvel(root_, {c.diff_name, c.list_name}, options);
		EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
		if (c.made.empty()) {
			EXPECT_NE(r.err.find("New NodeList file has no number: the nodediff's extension is "
			                     "not three digits and its new first line states no day number!"),
			          std::string::npos)
			    << r.err;
			EXPECT_EQ(Names("W").size(), 2u);
		} else {
			EXPECT_TRUE(Read("W/" + c.made) == expected_) << c.made;
		}
	}
}

TEST_F(OthernetTest, TheAutomaticRunNamesTheEditionByItsFirstLineAndKeepsADaylessOne)
{
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.Z*",
	        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
	        "ENDDIFF"});
	for (const bool dayless : {false, true}) {
		SCOPED_TRACE(dayless ? "dayless" : "tqwnet.d55");
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		testsupport::RemoveHostTree(Host("FIDO/IN"));
		Write("FIDO/NL/NODELIST.048", list_);
		Write("PACK/tqwnet.d55", dayless ? DaylessDiff() : diff_);
		ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "D.ZIP", "tqwnet.d55"}), 0);
		Write("FIDO/IN/NODEDIFF.Z55", Read("PACK/D.ZIP"));
		testsupport::RemoveHostTree(Host("PACK"));
		const auto r = RunAuto();
		if (!dayless) {
			EXPECT_EQ(r.exit_code, 0) << r.err;
			EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.055"});
			EXPECT_TRUE(Read("FIDO/NL/NODELIST.055") == expected_);
			EXPECT_TRUE(Names("FIDO/IN").empty());
		} else {
			EXPECT_EQ(r.exit_code, 65) << r.err;
			EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.048"});
			EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z55"});
			EXPECT_NE(r.err.find("its new first line states no day number!"), std::string::npos)
			    << r.err;
		}
	}
}

} // namespace

namespace
{

// The example KORVEL.CFG as shipped, with a full list and the nodediff that follows it
// arriving together: the full list's section comes first, so the nodediff finds its
// edition in the same run.
TEST_F(OthernetTest, TheExampleConfigurationTakesAFullListAndItsNodediffTogether)
{
	Write("KORVEL.CFG", testsupport::ReadHostFile(KORVEL_SOURCE_DIR "/service/KORVEL.CFG"));
	// The archiver data files the fixture wrote with korvel-arcdat write --debian.
	Write("PACK/NODELIST.048", list_);
	Write("PACK/NODEDIFF.055", diff_);
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "L.ZIP", "NODELIST.048"}), 0);
	ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "D.ZIP", "NODEDIFF.055"}), 0);
	Write("INBOUND/NODELIST.Z48", Read("PACK/L.ZIP"));
	Write("INBOUND/NODEDIFF.Z55", Read("PACK/D.ZIP"));
	testsupport::RemoveHostTree(Host("PACK"));
	const auto r = testsupport::RunKorvel(root_, {"-auto"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("NODELIST"), std::vector<std::string>{"NODELIST.055"});
	EXPECT_TRUE(Read("NODELIST/NODELIST.055") == expected_);
	EXPECT_EQ(Names("INBOUND"), std::vector<std::string>{});
	EXPECT_FALSE(Exists("KORVEL.OWE"));
}

} // namespace
