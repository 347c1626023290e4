// Reading KORVEL.CFG: the key and command forms of a line, section keys, the directories
// made afterwards, and input a sysop's editor or a damaged disk can produce.
#include "auto/config.h"
#include "platform/dos/program.h"
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class ConfigTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		platform::SetProgramPath("C:\\FIDO\\KORVEL.EXE");
		InboundDir = "";
		NodelistDir = "";
		for (auto &command : ProcessorCommands) {
			command = "";
		}
		for (auto &section : DiffSection) {
			section = DiffSectionRecord{};
		}
	}

	// Writes the configuration and reads it; every test expects the file to be read.
	void Read(const std::string &text)
	{
		Write("KORVEL.CFG", text);
		ASSERT_NE(ReadConfiguration(), ConfigRead::NotFound);
		EXPECT_EQ(rtl::PendingIoError(), 0);
	}
};

std::string Lines(std::initializer_list<const char *> lines)
{
	std::string text;
	for (const char *line : lines) {
		text += line;
		text += "\r\n";
	}
	return text;
}

TEST_F(ConfigTest, ReadsTheTypicalFileAndMakesItsDirectories)
{
	Read(Lines({"INBOUND=C:\\FIDO\\INBOUND\\", "NODELIST=C:\\FIDO\\NODELIST",
	            "NODEDIFF=NODEDIFF.A*", "DIFFFILE=YES", "TARGETLIST=NODELIST", "KILLDIFF=YES",
	            "KILLOLDLIST=YES", "ENDDIFF", "PROCESSOR=C:\\FIDO\\NLCOMP.EXE /Q"}));
	EXPECT_EQ(HomeDir, "C:\\FIDO");
	EXPECT_EQ(WorkDir, "C:\\FIDO\\!99");
	EXPECT_EQ(InboundDir, "C:\\FIDO\\INBOUND");
	EXPECT_EQ(NodelistDir, "C:\\FIDO\\NODELIST");
	ASSERT_EQ(SectionCount, 1);
	const DiffSectionRecord &s = DiffSection[0];
	EXPECT_EQ(s.InboundName, "NODEDIFF.A*");
	EXPECT_EQ(s.TargetList, "NODELIST");
	EXPECT_TRUE(s.DiffFile);
	EXPECT_TRUE(s.KillDiff);
	EXPECT_TRUE(s.KillOldList);
	EXPECT_EQ(s.CopyTo, "");
	ASSERT_EQ(ProcessorCount, 1);
	EXPECT_EQ(ProcessorCommands[0], "C:\\FIDO\\NLCOMP.EXE /Q");
	for (const char *dir : {"FIDO/!99", "FIDO/INBOUND", "FIDO/NODELIST"}) {
		EXPECT_TRUE(Exists(dir)) << dir;
	}
}

TEST_F(ConfigTest, MissingFileMakesNothing)
{
	InboundDir = "C:\\KEPT";
	EXPECT_EQ(ReadConfiguration(), ConfigRead::NotFound);
	EXPECT_EQ(rtl::PendingIoError(), 0);
	EXPECT_EQ(WorkDir, "C:\\FIDO\\!99");
	EXPECT_EQ(InboundDir, "C:\\KEPT");
	EXPECT_FALSE(Exists("FIDO"));

	testsupport::MakeHostDir(Host("KORVEL.CFG")); // a directory is no configuration
	EXPECT_EQ(ReadConfiguration(), ConfigRead::NotFound);
	EXPECT_EQ(rtl::PendingIoError(), 0);
	EXPECT_FALSE(Exists("FIDO"));
}

// The least a configuration needs to drive a run.
const std::string Complete = Lines({"INBOUND=C:\\IN", "NODELIST=C:\\NL", "NODEDIFF=X", "ENDDIFF"});

TEST_F(ConfigTest, ProgramInARootDirectoryHasTheBareDriveAsHome)
{
	platform::SetProgramPath("C:\\KORVEL.EXE");
	Read(Lines({"INBOUND=C:\\IN", "NODELIST=C:\\NL", "NODEDIFF=X"}));
	EXPECT_EQ(HomeDir, "C:");
	EXPECT_EQ(WorkDir, "C:\\!99");
	EXPECT_TRUE(Exists("!99"));
	EXPECT_EQ(SectionCount, 1);
	EXPECT_EQ(ProcessorCount, 0);
}

TEST_F(ConfigTest, DirectoryValues)
{
	struct Case {
		const char *line;
		const char *inbound;
	};
	const Case cases[] = {
	    {"  inbound = c:\\fido\\in\\", "C:\\FIDO\\IN"},
	    {"INBOUND=C:\\FIDO\\IN\\\\", "C:\\FIDO\\IN\\"}, // only one backslash is dropped
	    {"INBOUND=C:\\", "C:"},
	    {"In Bound=\\A B\\C", "\\AB\\C"}, // spaces go everywhere in the key form
	    {"INBOUND=", ""},
	};
	for (const Case &c : cases) {
		InboundDir = "OLD";
		Read(Lines({c.line}));
		EXPECT_EQ(InboundDir, c.inbound) << c.line;
	}
	Read(Lines({"NODELIST=A", "NODELIST=B\\"}));
	EXPECT_EQ(NodelistDir, "B");
}

TEST_F(ConfigTest, ProcessorCommandForm)
{
	Read(Lines({"processor = c:\\nl\\makenl.exe  /f  ", "  PROCESSOR=X", "PROC ESSOR=IGNORED",
	            "PROCESSOR  =  \tY"}));
	ASSERT_EQ(ProcessorCount, 3);
	EXPECT_EQ(ProcessorCommands[0], "c:\\nl\\makenl.exe  /f  "); // as written
	EXPECT_EQ(ProcessorCommands[1], "X");
	EXPECT_EQ(ProcessorCommands[2], "\tY"); // a tab is not a space
}

TEST_F(ConfigTest, SectionKeys)
{
	Read(Lines({"DIFFFILE=YES", // before any section: ignored
	            "ENDDIFF",      // outside a section: ignored
	            "nodediff = c:\\fido\\in\\nodediff.a*", "DIFFFILE=yes", "DIFFFILE=NO",
	            "kill diff = Yup", "KILLOLDLIST=TRUE", "TARGETLIST=C:\\NL\\NODELIST.ZZZZZZZ",
	            "INBOUND=C:\\INSIDE", "NODEDIFF=SECOND", "VERIFY=YES", "END DIFF",
	            "NODEDIFF=VERYLONGNAME.ZIP", "DIFFFILE = Y", "KILLOLDLIST=1", "verify = no",
	            "VERIFY=YES", "COPYTO=C:\\BBS\\NL\\NODELIST.ZIP", "enddiff"}));
	EXPECT_EQ(InboundDir, "");
	ASSERT_EQ(SectionCount, 2);
	const DiffSectionRecord &a = DiffSection[0];
	EXPECT_EQ(a.InboundName, "NODEDIFF.A*");
	EXPECT_TRUE(a.DiffFile);
	EXPECT_TRUE(a.KillDiff);
	EXPECT_FALSE(a.KillOldList);
	EXPECT_EQ(a.TargetList, "NODELIST.ZZZ");
	EXPECT_FALSE(a.NoVerify); // verification is on unless a section says NO
	const DiffSectionRecord &b = DiffSection[1];
	EXPECT_EQ(b.InboundName, "VERYLONGNAME");
	EXPECT_TRUE(b.DiffFile);
	EXPECT_FALSE(b.KillDiff);
	EXPECT_FALSE(b.KillOldList);
	EXPECT_EQ(b.TargetList, "");
	EXPECT_TRUE(b.NoVerify); // a later YES does not take a NO back, as with the other keys
	EXPECT_EQ(b.CopyTo, "C:\\BBS\\NL\\NODELIST.ZIP"); // the whole destination is kept
}

TEST_F(ConfigTest, CopyToIsCutAtItsCapacity)
{
	const std::string target = "C:\\" + std::string(100, 'D');
	Read(Lines({"NODEDIFF=X", ("COPYTO=" + target).c_str(), "ENDDIFF"}));
	ASSERT_EQ(SectionCount, 1);
	EXPECT_EQ(DiffSection[0].CopyTo, target.substr(0, 80));
}

TEST_F(ConfigTest, MissingEndDiffClosesTheSectionAtTheEndOfTheFile)
{
	Read("NODEDIFF=NODEDIFF.*\r\nKILLDIFF=Y\r\nPROCESSOR=X"); // last line without a line end
	ASSERT_EQ(SectionCount, 1);
	EXPECT_TRUE(DiffSection[0].KillDiff);
	EXPECT_EQ(ProcessorCount, 0);
}

TEST_F(ConfigTest, LongLinesAreCutAndTheNextLineIsRead)
{
	const std::string value = "C:\\" + std::string(297, 'X'); // 8 + 300 characters
	Read(Lines({("INBOUND=" + value).c_str(), "NODELIST=C:\\NL"}));
	EXPECT_EQ(InboundDir, value.substr(0, 255 - 8));
	EXPECT_EQ(NodelistDir, "C:\\NL");
}

// What Linux editors write (line feeds alone), and carriage returns alone, read as the
// same lines as carriage return and line feed.
TEST_F(ConfigTest, EveryLineEndEndsALine)
{
	const std::string crlf =
	    Lines({"PROCESSOR=NLCOMP", "NODELIST=C:\\NL", "INBOUND=C:\\IN", "NODEDIFF=NODEDIFF.*",
	           "DIFFFILE=Y", "ENDDIFF", "NODEDIFF=NODELIST.*", "", "ENDDIFF"});
	for (const char *end : {"\n", "\r", "\r\n"}) {
		std::string text;
		for (const char c : crlf) {
			if (c == '\r') {
				text += end;
			} else if (c != '\n') {
				text += c;
			}
		}
		Read(text);
		ASSERT_EQ(ProcessorCount, 1);
		EXPECT_EQ(ProcessorCommands[0], "NLCOMP");
		EXPECT_EQ(NodelistDir, "C:\\NL");
		EXPECT_EQ(InboundDir, "C:\\IN");
		ASSERT_EQ(SectionCount, 2);
		EXPECT_TRUE(DiffSection[0].DiffFile);
		EXPECT_EQ(DiffSection[1].InboundName, "NODELIST.*");
	}
}

// A configuration that cannot drive a run makes no directory at all.
TEST_F(ConfigTest, AConfigurationThatCannotDriveARunMakesNothing)
{
	const char *cases[] = {
	    "NODELIST=C:\\NL\nNODEDIFF=X\n",                    // no INBOUND=
	    "INBOUND=C:\\IN\nNODEDIFF=X\n",                     // no NODELIST=
	    "INBOUND=C:\\IN\nNODELIST=C:\\NL\n",                // no section
	    "INBOUND=C:\\IN\tX\nNODELIST=C:\\NL\nNODEDIFF=X\n", // a control character
	    "INBOUND=C:\\IN\nNODELIST=C:\\N\x1bL\nNODEDIFF=X\n",
	    "\x7f\x45LF\x02\x01\x01\x00\x00INBOUND=C:\\IN\x00", // binary junk
	};
	for (const char *text : cases) {
		Write("KORVEL.CFG", text);
		EXPECT_EQ(ReadConfiguration(), ConfigRead::Unusable) << text;
		EXPECT_FALSE(Exists("FIDO")) << text;
		EXPECT_FALSE(Exists("IN")) << text;
	}
}

// Whatever stands at the work directory's name and is no real directory goes (a link
// itself, never what it leads to); when no real directory can be made there, nothing else
// is made.
TEST_F(ConfigTest, TheWorkDirectoryIsARealDirectoryOrTheRunStops)
{
	Write("ELSEWHERE/SENTINEL", "kept");
	testsupport::MakeHostDir(Host("FIDO"));
	ASSERT_EQ(::symlink(Host("ELSEWHERE").c_str(), Host("FIDO/!99").c_str()), 0);
	Read(Complete);
	struct stat st {
	};
	ASSERT_EQ(::lstat(Host("FIDO/!99").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(TempDriveTest::Read("ELSEWHERE/SENTINEL"), "kept");

	// A read-only file where the directory should be cannot be removed.
	for (const char *dir : {"FIDO/!99", "IN", "NL"}) {
		::rmdir(Host(dir).c_str());
	}
	Write("FIDO/!99", "read-only");
	testsupport::SetHostReadOnly(Host("FIDO/!99"), true);
	Write("KORVEL.CFG", Complete);
	EXPECT_EQ(ReadConfiguration(), ConfigRead::NoWorkDir);
	EXPECT_FALSE(Exists("IN"));
	EXPECT_FALSE(Exists("NL"));
}

TEST_F(ConfigTest, BinaryBytesAndCtrlZ)
{
	std::string text = Lines({"INBOUND=C:\\IN"});
	text += std::string("\x00\xff\x01\x1b[2J\x7f", 8) + "\r\n";
	text += "NODELIST=\xe9\x80"
	        "\r\n";
	text += "NODEDIFF=X\r\n";
	text += "\x1a"; // Ctrl-Z: the file ends here, inside the section
	text += "PROCESSOR=AFTER\r\n";
	Read(text);
	EXPECT_EQ(InboundDir, "C:\\IN");
	EXPECT_EQ(NodelistDir, "\xe9\x80"); // bytes above 0x7F have no case
	EXPECT_EQ(SectionCount, 1);
	EXPECT_EQ(ProcessorCount, 0);
}

TEST_F(ConfigTest, ValuesAreCutAtTheirCapacities)
{
	Read(Lines({"NODEDIFF=C:\\IN\\ABCDEFGHIJKLMNOP.QRS", "TARGETLIST=\\\\NL\\NODELIST.1234567",
	            "ENDDIFF"}));
	ASSERT_EQ(SectionCount, 1);
	EXPECT_EQ(DiffSection[0].InboundName, "ABCDEFGHIJKL");
	EXPECT_EQ(DiffSection[0].TargetList, "NODELIST.123");
}

TEST_F(ConfigTest, ExtraProcessorsAndSectionsAreIgnored)
{
	std::string text;
	for (int i = 1; i <= MaxProcessors + 1; ++i) {
		text += "PROCESSOR=P" + std::to_string(i) + "\r\n";
	}
	for (int i = 1; i <= MaxSections + 1; ++i) {
		text += "NODEDIFF=S" + std::to_string(i) + "\r\nKILLDIFF=Y\r\n";
		if (i == MaxSections + 1) {
			// Read to its ENDDIFF, so these lines stay inside the dropped block.
			text += "NODELIST=C:\\WRONG\r\nPROCESSOR=WRONG\r\n";
		}
		text += "ENDDIFF\r\n";
	}
	text += "INBOUND=C:\\AFTER\r\n";
	Read(text);
	ASSERT_EQ(ProcessorCount, MaxProcessors);
	EXPECT_EQ(ProcessorCommands[MaxProcessors - 1], "P10");
	ASSERT_EQ(SectionCount, MaxSections);
	EXPECT_EQ(DiffSection[0].InboundName, "S1");
	EXPECT_EQ(DiffSection[MaxSections - 1].InboundName, "S500");
	EXPECT_TRUE(DiffSection[MaxSections - 1].KillDiff);
	EXPECT_EQ(NodelistDir, "");
	EXPECT_EQ(InboundDir, "C:\\AFTER");
}

// The section ends when the line with its key removed reads ENDDIFF, so a value of ENDDIFF
// closes the section too. Kept as the file format has always behaved.
TEST_F(ConfigTest, ValueEndDiffClosesTheSection)
{
	Read(Lines({"NODEDIFF=X", "TARGETLIST=ENDDIFF", "INBOUND=C:\\IN"}));
	ASSERT_EQ(SectionCount, 1);
	EXPECT_EQ(DiffSection[0].TargetList, "ENDDIFF");
	EXPECT_EQ(InboundDir, "C:\\IN");
}

TEST_F(ConfigTest, RelativeDirectoriesAreMadeInTheStartDirectory)
{
	Read(Lines({"INBOUND=IN\\NEW\\", "NODELIST=NL.DIR\\EDITIONS", "NODEDIFF=X"}));
	EXPECT_TRUE(Exists("IN/NEW"));
	EXPECT_TRUE(Exists("NL.DIR/EDITIONS"));
}

} // namespace
