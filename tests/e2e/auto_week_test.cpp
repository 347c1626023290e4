// A sysop's whole week on real data: a zipped nodediff arrives, the edition before it is
// in the nodelist directory; afterwards the nodelist directory holds exactly the next
// edition as distributed, the inbound file and the old edition are gone, the compiler
// ran in its own directory and the work directory is removed. Once with korvel reached
// through a link KORVEL.EXE in the FidoNet directory, once found along PATH.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

namespace fs = std::filesystem;
using autotest::AutoRunTest;
using autotest::RunHost;

struct Week {
	std::string list, diff, expected; // host paths of the real files
	std::string list_name, diff_name, number;
};

// The update of 23 to 30 January 2026.
bool FindWeek(Week &w)
{
	const std::string data = testsupport::RealNodelistData();
	if (data.empty()) {
		return false;
	}
	const fs::path folder = fs::path(data) / "tqwnet-2026-01-23_to_2026-01-30__883886e4";
	w.list_name = "NODELIST.023";
	w.diff_name = "NODEDIFF.030";
	w.number = "030";
	w.list = (folder / w.list_name).string();
	w.diff = (folder / w.diff_name).string();
	w.expected = (folder / "expected.030").string();
	return fs::exists(w.list) && fs::exists(w.diff) && fs::exists(w.expected);
}

class WeekTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		if (!FindWeek(week_)) {
			GTEST_SKIP() << "no real nodelist data beside the checkout";
		}
		// The compiler records where it ran and what it was given.
		Write("FIDO/NLC/makenl", "#!/bin/sh\n{ pwd; echo \"$@\"; ls ../NL; } > " +
		                             Host("FIDO/NLC/RAN.TXT") + "\n");
		::chmod(Host("FIDO/NLC/makenl").c_str(), 0755);
		Write("FIDO/NL/" + week_.list_name, testsupport::ReadHostFile(week_.list));
		Write("PACK/" + week_.diff_name, testsupport::ReadHostFile(week_.diff));
		ASSERT_EQ(
		    RunHost(Host("PACK"), {"zip", "-q", "-j", "NODEDIFF.ZIP", week_.diff_name}), 0);
		const std::string zip = Read("PACK/NODEDIFF.ZIP");
		Write("FIDO/IN/NODEDIFF.Z30", zip);
		zip_bytes_ = zip.size();
		char crc[16];
		std::snprintf(crc, sizeof crc, "%08X", autotest::Crc32(zip));
		zip_crc_ = crc;
		testsupport::RemoveHostTree(Host("PACK"));
		Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.Z*",
		        "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES", "KILLOLDLIST=YES",
		        "ENDDIFF", "PROCESSOR=C:\\FIDO\\NLC\\MAKENL C:\\FIDO\\NLC\\MAKENL.CTL"});
	}
	void ExpectTheWeekDone(const testsupport::RunResult &r)
	{
		EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
		EXPECT_EQ(r.out, "");
		EXPECT_NE(r.err.find("Found nodelist archive: NODEDIFF.Z30\n"), std::string::npos)
		    << r.err;
		const std::string want = testsupport::ReadHostFile(week_.expected);
		ASSERT_FALSE(want.empty());
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST." + week_.number});
		EXPECT_TRUE(Read("FIDO/NL/NODELIST." + week_.number) ==
		            want.substr(0, want.size() - 1))
		    << "the new edition differs from the distributed one";
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		EXPECT_FALSE(Exists("FIDO/!99"));
		const std::string ran = Read("FIDO/NLC/RAN.TXT");
		EXPECT_EQ(ran.substr(0, ran.find('\n')), Host("FIDO/NLC")) << ran;
		EXPECT_NE(ran.find("MAKENL.CTL"), std::string::npos) << ran;
		// The compiler saw the new edition, and the old one still there: it goes only once
		// the compiler has succeeded.
		EXPECT_NE(ran.find("\n" + week_.list_name + "\nNODELIST." + week_.number + "\n"),
		          std::string::npos)
		    << ran;
		// The screen was cleared before the compiler ran: its result in grey, an empty
		// line and Done! remain.
		const std::vector<std::string> lines = testsupport::DumpLines(r.dump);
		const std::string ran_line =
		    "MAKENL C:\\FIDO\\NLC\\MAKENL.CTL ended with exit code 0";
		EXPECT_EQ(lines[0], ran_line);
		EXPECT_EQ(autotest::AttributeOfRow(r.dump, ran_line), "07");
		EXPECT_EQ(lines[1], "");
		EXPECT_EQ(lines[2], "Done!");
		ExpectTheWeekLogged();
	}
	// The log tells the week line by line, matching the files on disk.
	void ExpectTheWeekLogged()
	{
		const std::vector<logtest::LogEntry> log =
		    logtest::ParseLog(Read("FIDO/KORVEL.LOG"));
		ASSERT_FALSE(log.empty());
		const std::string edition = Read("FIDO/NL/NODELIST.030");
		for (const logtest::LogEntry &e : log) {
			EXPECT_EQ(e.pid, log[0].pid) << "one run, one process id";
		}
		const auto host = [this](std::string_view dos, std::string_view relative) {
			return std::string(dos) + " (" + Host(relative) + ")";
		};
		const std::vector<std::string> want = {
		    "+ korvel 1.38a, automatic run, in " + host("C:\\FIDO", "FIDO"),
		    "+ found NODEDIFF.Z30 in " + host("C:\\FIDO\\IN", "FIDO/IN") + ", " +
		        std::to_string(zip_bytes_) + " bytes",
		    "- copied NODEDIFF.Z30 to C:\\FIDO\\!99, CRC-32 " + zip_crc_ + " verified",
		    "- archiver UNZIP -o -j C:\\FIDO\\!99\\NODEDIFF.Z30 *.* >NUL: ended with "
		    "exit "
		    "code 0",
		    "- unpacked NODEDIFF.030 from NODEDIFF.Z30",
		    "+ applied NODEDIFF.030 to NODELIST.023: C:\\FIDO\\NL\\NODELIST.030, " +
		        std::to_string(LinesOf(edition)) + " lines, checksum " +
		        StatedChecksum(edition) + " verified",
		    "- nodes added 2, removed 0, changed 0",
		    "- + 1337:3/224",
		    "- + 1337:3/225",
		    "- compile owed for NODELIST.030; " +
		        host("C:\\FIDO\\NL\\NODELIST.023", "FIDO/NL/NODELIST.023") +
		        " goes once the processors have succeeded",
		    "- deleted " + host("C:\\FIDO\\IN\\NODEDIFF.Z30", "FIDO/IN/NODEDIFF.Z30") +
		        ": used",
		    "+ ran C:\\FIDO\\NLC\\MAKENL C:\\FIDO\\NLC\\MAKENL.CTL in " +
		        host("C:\\FIDO\\NLC", "FIDO/NLC") + ": ended with exit code 0",
		    "- deleted " + host("C:\\FIDO\\NL\\NODELIST.023", "FIDO/NL/NODELIST.023") +
		        ": superseded, and the processors have succeeded",
		    "+ the compile owed is done: " + host("C:\\FIDO\\KORVEL.OWE", "FIDO/KORVEL.OWE") +
		        " removed",
		    "+ done: 1 file found, 1 used, 0 kept; 1 processor run, 0 failed, exit code 0",
		};
		EXPECT_EQ(logtest::MarkedTexts(log), want);
		// korvel(1)'s example log has the same lines in the same order.
		EXPECT_EQ(Shape(ManualExampleLog()), Shape(want));
	}
	// The marked texts of the example log in korvel(1).
	static std::vector<std::string> ManualExampleLog()
	{
		const std::string page = testsupport::ReadHostFile(KORVEL_SOURCE_DIR "/man/korvel.1");
		const std::size_t start = page.find("\n+ 22 Dec ");
		const std::size_t end = page.find("\n.Ed", start);
		std::vector<std::string> texts;
		if (start == std::string::npos || end == std::string::npos) {
			return texts;
		}
		std::istringstream lines(page.substr(start + 1, end - start - 1));
		for (std::string line; std::getline(lines, line);) {
			const std::size_t text = line.find("] ");
			texts.push_back(line.substr(0, 2) + line.substr(text + 2));
		}
		return texts;
	}
	// Each line's mark and first word, and a deletion's reason; the nodes by address left
	// out, since each week has its own.
	static std::vector<std::string> Shape(const std::vector<std::string> &texts)
	{
		std::vector<std::string> shape;
		for (const std::string &t : texts) {
			const std::string rest = t.substr(2);
			if (rest.size() > 2 && rest[1] == ' ' && std::isdigit(uint8_t(rest[2])) != 0) {
				continue;
			}
			std::string s = t.substr(0, t.find(' ', 2));
			if (rest.starts_with("deleted ")) {
				s += t.substr(t.find("): ") + 1);
			}
			shape.push_back(s);
		}
		return shape;
	}
	// The number after the last ":" of the first line.
	static std::string StatedChecksum(const std::string &edition)
	{
		const std::string first = edition.substr(0, edition.find('\r'));
		const std::size_t colon = first.rfind(':');
		return first.substr(first.find_first_not_of(' ', colon + 1));
	}
	static std::size_t LinesOf(const std::string &text)
	{
		return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
	}
	Week week_;
	std::size_t zip_bytes_ = 0;
	std::string zip_crc_;
};

TEST_F(WeekTest, ThroughALinkKorvelExeInTheFidoNetDirectory)
{
	ExpectTheWeekDone(RunAuto());
}

// An old edition copied from a read-only medium stays read-only: the week applies, and
// the edition that could not be deleted is said on the screen and in the log.
TEST_F(WeekTest, AReadOnlyOldEditionThatStaysIsSaid)
{
	testsupport::SetHostReadOnly(Host("FIDO/NL/" + week_.list_name), true);
	const testsupport::RunResult r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"),
	          (std::vector<std::string>{week_.list_name, "NODELIST." + week_.number}));
	EXPECT_NE(r.err.find("  C:\\FIDO\\NL\\" + week_.list_name + " (" +
	                     Host("FIDO/NL/" + week_.list_name) +
	                     ") could not be deleted: it is read-only!\n"),
	          std::string::npos)
	    << r.err;
	const std::string log = Read("FIDO/KORVEL.LOG");
	EXPECT_NE(log.find("] could not delete C:\\FIDO\\NL\\" + week_.list_name),
	          std::string::npos)
	    << log;
	EXPECT_EQ(log.find("deleted C:\\FIDO\\NL\\" + week_.list_name), std::string::npos) << log;
	testsupport::SetHostReadOnly(Host("FIDO/NL/" + week_.list_name), false);
}

TEST_F(WeekTest, FoundAlongPathFromTheFidoNetDirectory)
{
	ASSERT_EQ(::unlink(Host("FIDO/KORVEL.EXE").c_str()), 0);
	testsupport::MakeHostDir(Host("BIN"));
	ASSERT_EQ(::symlink(KORVEL_BINARY, Host("BIN/korvel").c_str()), 0);
	testsupport::RunOptions options;
	options.program = Host("BIN/korvel");
	options.argv0 = "korvel"; // as a shell starts a program it found along PATH
	const char *path = std::getenv("PATH");
	options.env["PATH"] = Host("BIN") + ":" + (path ? path : "/usr/bin:/bin");
	ExpectTheWeekDone(RunAuto(options));
}

} // namespace
