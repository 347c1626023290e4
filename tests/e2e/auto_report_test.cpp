// The automatic run's report, KORVEL.RPT in the home: written before the processors run
// (a processor here posts it by copying it), what it says of a week installed, of a
// nodediff refused and of a processor that failed, and a report that cannot be written.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

using autotest::AutoRunTest;

// The processor: copies the report where it runs, as a poster would take it, and ends
// with the exit code in EXIT.TXT there (0 when there is none).
const std::string PostScript = "#!/bin/sh\ncp ../KORVEL.RPT POSTED.RPT\n"
                               "[ -f EXIT.TXT ] && exit \"$(cat EXIT.TXT)\"\nexit 0\n";

std::vector<std::string> Lines(const std::string &report)
{
	std::vector<std::string> lines;
	std::size_t from = 0;
	for (std::size_t end; (end = report.find("\r\n", from)) != std::string::npos;
	     from = end + 2) {
		lines.push_back(report.substr(from, end - from));
	}
	EXPECT_EQ(from, report.size()) << "the report ends in CR LF";
	return lines;
}

// Plain text of CR LF lines no longer than 79 characters, no lone line feed.
void ExpectPostable(const std::string &report)
{
	for (const std::string &line : Lines(report)) {
		EXPECT_LE(line.size(), 79u) << line;
		EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
	}
}

class ReportTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		Write("FIDO/NLC/post", PostScript);
		::chmod(Host("FIDO/NLC/post").c_str(), 0755);
		std::vector<std::string> cfg = autotest::ApplySection;
		cfg.push_back("PROCESSOR=C:\\FIDO\\NLC\\POST");
		Config(cfg);
	}
};

TEST_F(ReportTest, TheWeekIsReportedBeforeTheProcessorsRun)
{
	Write("FIDO/NL/NODELIST.334", autotest::SampleList());
	Write("FIDO/IN/NODEDIFF.341", autotest::SampleDiff());
	const auto r = RunAuto();
	ASSERT_EQ(r.exit_code, 0) << r.err;
	const std::string report = Read("FIDO/KORVEL.RPT");
	EXPECT_EQ(Read("FIDO/NLC/POSTED.RPT"), report) << "the processor found it written";
	ExpectPostable(report);
	const std::vector<std::string> lines = Lines(report);
	ASSERT_GE(lines.size(), 8u) << report;
	EXPECT_EQ(lines[0].substr(0, 19), "Nodelist report of ");
	EXPECT_NE(lines[0].find(": NODELIST.341 installed."), std::string::npos) << lines[0];
	const std::vector<std::string> rest(lines.begin() + 1, lines.end());
	const std::vector<std::string> want = {
	    "",
	    "NODELIST.341, from NODEDIFF.341 applied to NODELIST.334",
	    "  Bramblenet Nodelist for Friday, December 6, 2024, day 341",
	    "  2 nodes added, 1 removed, 1 changed; 64 nodes listed.",
	    "",
	    "changed Pvt 777:100/104 The Quantum Castle BBS, Yorktown Heights NY US, Fiona K",
	    "          sysop: Nadia Roldan -> Fiona Kowalski",
	    "removed 777:102/108 Rusty Station Systems, Frankfort KY US, Kevin Zielinski",
	    "added   777:103/111 Quantum Signal Online, Ouwerkerk NL, Walter Brandt",
	    "added   777:105/113 The Hidden Harbour Point, Budapest HU, Ulrich Young",
	};
	EXPECT_EQ(rest, want) << report;

	// Nothing new: no run of the processors, and the report is left as it was.
	const auto idle = RunAuto();
	EXPECT_EQ(idle.exit_code, 0) << idle.err;
	EXPECT_EQ(Read("FIDO/KORVEL.RPT"), report);
}

TEST_F(ReportTest, ARefusedNodediffAndAFailedProcessor)
{
	Write("FIDO/NL/NODELIST.334", autotest::SampleList());
	Write("FIDO/KORVEL.RPT", "last week's news\r\n");
	// Cut short: its last command is lost, so the old edition is not read to its end.
	const std::string diff = autotest::SampleDiff();
	Write("FIDO/IN/NODEDIFF.341", diff.substr(0, diff.rfind("\nC") + 1));
	Write("FIDO/NLC/EXIT.TXT", "3\n");
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 69) << r.err; // a failed processor outweighs a file not used
	const std::string report = Read("FIDO/KORVEL.RPT");
	ExpectPostable(report);
	const std::vector<std::string> lines = Lines(report);
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(lines[0].find(": nothing installed."), std::string::npos) << lines[0];
	const std::string posted = Read("FIDO/NLC/POSTED.RPT");
	// The processor posted what stood before it ran; its failure is added afterwards.
	EXPECT_EQ(report.substr(0, posted.size()), posted);
	EXPECT_EQ(report.substr(posted.size()),
	          "\r\nProcessors that failed:\r\n  POST ended with exit code 3\r\n");
	const std::vector<std::string> posted_lines = Lines(posted);
	ASSERT_GE(posted_lines.size(), 4u) << posted;
	EXPECT_EQ(posted_lines[1], "");
	EXPECT_EQ(posted_lines[2], "Not used:");
	EXPECT_EQ(posted_lines[3], "  NODEDIFF.341 not used! Kept in the inbound directory.");
	// The reason, as the screen and the log give it.
	ASSERT_EQ(posted_lines.size(), 5u) << posted;
	EXPECT_EQ(posted_lines[4],
	          "    Error during nodediff application! Possible corrupt nodediff.");
	EXPECT_NE(r.err.find("\n  Error during nodediff application! Possible corrupt nodediff.\n"),
	          std::string::npos)
	    << r.err;
}

// A report that cannot be written whole: a warning on the screen and in the log, last
// week's report removed, the processors still run. A file-size limit the report passes
// and the rest of the run does not: a nodediff that removes a hundred nodes gives a short
// edition and a long report.
TEST_F(ReportTest, AReportThatCannotBeWrittenRemovesTheLastOne)
{
	std::string old_list = ";A Test list -- Day number 334\r\nZone,2,Europe,x,x,x,0\r\n"
	                       "Host,24,Net,x,x,x,0\r\n";
	for (int i = 1; i <= 100; ++i) {
		old_list.append(",").append(std::to_string(i)).append(",Node,Berlin,Sysop,x,0\r\n");
	}
	Write("FIDO/NL/NODELIST.334", old_list);
	Write("FIDO/IN/NODEDIFF.341", ";A Test list -- Day number 334\r\nD1\r\nA1\r\n"
	                              ";A Test list -- Day number 341\r\nC3\r\nD99\r\n");
	Write("FIDO/KORVEL.RPT", "last week's news\r\n");
	testsupport::RunOptions options;
	options.file_size_limit_bytes = 3000;
	const auto r = RunAuto(options);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(Exists("FIDO/NL/NODELIST.341"));
	EXPECT_FALSE(Exists("FIDO/KORVEL.RPT"));
	for (const std::string &name : Names("FIDO")) {
		EXPECT_EQ(name.find(".$"), std::string::npos) << name << " left behind";
	}
	const std::string warning = "  Warning: C:\\FIDO\\KORVEL.RPT (" + Host("FIDO/KORVEL.RPT") +
	                            ") could not be written: file size limit reached; the last "
	                            "report is removed.";
	EXPECT_NE(r.err.find(warning + "\n"), std::string::npos) << r.err;
	const std::vector<std::string> log =
	    logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
	EXPECT_NE(std::find(log.begin(), log.end(), "? " + warning.substr(2)), log.end())
	    << Read("FIDO/KORVEL.LOG");
	EXPECT_FALSE(Exists("FIDO/NLC/POSTED.RPT")) << "nothing to post";
	EXPECT_NE(r.err.find("POST ended with exit code 0"), std::string::npos) << r.err;
}

} // namespace
