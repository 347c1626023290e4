// The week's report posted with Debian's crashmail: crashwrite, the processor, packs
// KORVEL.RPT into a packet as an echomail message, and crashmail tosses it into a *.MSG
// area of a scratch configuration. A real week gives its added node with its name and the
// edition's day; a refused nodediff the next week gives why, and that nothing was
// installed. Skipped where crashmail is not installed.
#include "tests/e2e/auto_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;

// The chain of real weeks of 2023: days 048 to 055, 055 to 062 and 062 to 069.
const char *const WeekFolders[] = {"tqwnet-2023-02-17_to_2023-02-24__2f7fd146",
                                   "tqwnet-2023-02-24_to_2023-03-03__d8e80f9d",
                                   "tqwnet-2023-03-03_to_2023-03-10__2415c66e"};

class CrashmailTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		if (!autotest::HostHas("crashwrite") || !autotest::HostHas("crashmail")) {
			GTEST_SKIP() << "Debian's crashmail is not installed";
		}
		data_ = testsupport::RealNodelistData();
		if (data_.empty() || !fs::exists(fs::path(data_) / WeekFolders[2])) {
			GTEST_SKIP() << "no real nodelist data beside the checkout";
		}
		for (const char *dir : {"FIDO/PKT", "MAIL/IN", "MAIL/OUT", "MAIL/TMP",
		                        "MAIL/NETMAIL", "MAIL/BAD", "MAIL/NLNEWS"}) {
			testsupport::MakeHostDir(Host(dir));
		}
		Write("MAIL/crashmail.prefs",
		      "SYSOP \"Test Sysop\"\nLOGFILE \"" + Host("MAIL/crashmail.log") +
		          "\"\nLOGLEVEL 5\nDUPEFILE \"" + Host("MAIL/dupes") + "\" 200\n" +
		          "STATSFILE \"" + Host("MAIL/stats") + "\"\nDEFAULTZONE 1337\n" +
		          "INBOUND \"" + Host("MAIL/IN") + "\"\nOUTBOUND \"" + Host("MAIL/OUT") +
		          "\"\nTEMPDIR \"" + Host("MAIL/TMP") + "\"\nCREATEPKTDIR \"" +
		          Host("MAIL/TMP") + "\"\nPACKETDIR \"" + Host("MAIL/OUT") + "\"\n" +
		          "AKA 1337:3/100.0\nDOMAIN \"tqwnet\"\n" +
		          "NETMAIL \"NETMAIL\" 1337:3/100.0 MSG \"" + Host("MAIL/NETMAIL") +
		          "\"\nAREA \"BAD\" 1337:3/100.0 MSG \"" + Host("MAIL/BAD") +
		          "\"\nAREA \"NLNEWS\" 1337:3/100.0 MSG \"" + Host("MAIL/NLNEWS") + "\"\n");
		// Words and DOS paths a processor line may have as KORVEL.CFG upper-cases it.
		std::vector<std::string> cfg = {"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL",
		                                "NODEDIFF=NODEDIFF.Z*", "DIFFFILE=YES",
		                                "TARGETLIST=NODELIST",  "KILLDIFF=YES",
		                                "KILLOLDLIST=YES",      "ENDDIFF"};
		cfg.push_back(
		    "PROCESSOR=crashwrite DIR C:\\FIDO\\PKT FROMNAME Korvel FROMADDR "
		    "1337:3/100 SUBJECT Nodelist_changes AREA NLNEWS TEXT C:\\FIDO\\KORVEL.RPT");
		Config(cfg);
	}
	std::string Week(int i, const char *file) const
	{
		return (fs::path(data_) / WeekFolders[i] / file).string();
	}
	// The week's nodediff zipped into the inbound directory as NODEDIFF.Znn.
	void Arrives(int week, const std::string &diff_name)
	{
		testsupport::MakeHostDir(Host("PACK"));
		Write("PACK/" + diff_name,
		      testsupport::ReadHostFile(Week(week, diff_name.c_str())));
		ASSERT_EQ(RunHost(Host("PACK"), {"zip", "-q", "-j", "NODEDIFF.ZIP", diff_name}), 0);
		Write("FIDO/IN/NODEDIFF.Z" + diff_name.substr(10), Read("PACK/NODEDIFF.ZIP"));
		testsupport::RemoveHostTree(Host("PACK"));
	}
	// Tosses the packets crashwrite wrote; the text of the message it adds to the area.
	std::string TossedMessage()
	{
		const std::vector<std::string> before = Names("MAIL/NLNEWS");
		EXPECT_EQ(Names("FIDO/PKT").size(), 1u) << "one packet a run";
		EXPECT_EQ(
		    RunHost(Host("MAIL"), {"crashmail", "SETTINGS", Host("MAIL/crashmail.prefs"),
		                           "TOSSDIR", Host("FIDO/PKT"), "NOSECURITY"}),
		    0);
		EXPECT_EQ(Names("FIDO/PKT"), std::vector<std::string>{}) << "tossed";
		std::string text;
		for (const std::string &name : Names("MAIL/NLNEWS")) {
			if (std::find(before.begin(), before.end(), name) == before.end()) {
				EXPECT_TRUE(text.empty()) << "one message a run";
				EXPECT_EQ(fs::path(name).extension(), ".msg");
				text = Read("MAIL/NLNEWS/" + name);
			}
		}
		return text;
	}
	std::string data_;
};

TEST_F(CrashmailTest, TheWeeksReportIsPostedInAnEchoArea)
{
	Write("FIDO/NL/NODELIST.048", testsupport::ReadHostFile(Week(0, "NODELIST.048")));
	Arrives(0, "NODEDIFF.055");
	const auto r = RunAuto();
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.err.find(" ended with exit code 0\n"), std::string::npos) << r.err;
	const std::string message = TossedMessage();
	ASSERT_FALSE(message.empty());
	// The message keeps the report's lines, each ended by a carriage return.
	for (const char *line :
	     {"NODELIST.055 installed.\r",
	      "\rNODELIST.055, from NODEDIFF.055 in NODEDIFF.Z55 applied to "
	      "NODELIST.048\r",
	      "\r  tqwnet Nodelist for Friday, February 24, 2023, day 055\r",
	      "\r  1 node added, 0 removed, 0 changed; 95 nodes listed.\r",
	      "\radded   1337:3/177 Noverdu BBS, St. Paul MN US, Jonah Clausen\r"}) {
		EXPECT_NE(message.find(line), std::string::npos) << line << "\n" << message;
	}

	// The next week's nodediff is missed; the one after it cannot be applied.
	Arrives(2, "NODEDIFF.069");
	const auto refused = RunAuto();
	EXPECT_EQ(refused.exit_code, 65) << refused.err;
	const std::string why = TossedMessage();
	ASSERT_FALSE(why.empty());
	EXPECT_NE(why.find(": nothing installed.\r"), std::string::npos) << why;
	EXPECT_NE(why.find("\rNot used:\r  NODEDIFF.069 needs the edition of day 062 of 2023; the "
	                   "newest here is\r    NODELIST.055\r"),
	          std::string::npos)
	    << why;
	EXPECT_EQ(why.find("Noverdu"), std::string::npos) << "last week's news again";
}

} // namespace
