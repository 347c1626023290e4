// The automatic mode end to end: real archivers from Debian packages unpack what arrives
// in the inbound directory, the nodediff is applied to the newest nodelist, superseded
// files go, the processors run in their own directories and the work directory is
// removed; every outcome has its exit code.
#include "tests/e2e/auto_fixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{

using autotest::ApplySection;
using autotest::AutoRunTest;
using autotest::HostHas;
using autotest::Member;
using autotest::RunHost;
using autotest::SampleDiff;
using autotest::SampleList;
using testsupport::DumpLines;

TEST(AutoMode, WithoutKorvelCfgSaysSoInRedAndEndsWith78)
{
	const std::string root = testsupport::MakeTempDir("e2e-auto");
	for (const auto &args : std::vector<std::vector<std::string>>{
	         {"-auto"}, {"-AUTO", "-FORCE"}, {"-FORCE", "-Auto"}}) {
		const auto r = testsupport::RunKorvel(root, args);
		EXPECT_EQ(r.exit_code, 78);
		// Where it was looked for follows, also in light red.
		const std::string where =
		    "  Looked for at C:\\KORVEL.CFG (" + root + "/KORVEL.CFG).";
		EXPECT_EQ(r.err,
		          "  Korvel CFG File: KORVEL.CFG not found!\n" + where + "\n\nDone!\n");
		EXPECT_EQ(
		    autotest::AttributeOfRow(r.dump, "  Korvel CFG File: KORVEL.CFG not found!"),
		    "0C");
		EXPECT_EQ(autotest::AttributeOfRow(r.dump, where), "0C");
	}
	// Nothing made: no !99, and no KORVEL.LOG in a directory that is no FidoNet directory
	// (a crontab line started in "/").
	EXPECT_EQ(autotest::HostNames(root), std::vector<std::string>{});
	testsupport::RemoveHostTree(root);
}

// An archive of each type holding the sample nodediff, written by the Debian archiver,
// or by the test where Debian has no packer (LZH, RAR, ZOO), and unpacked by the ready
// definition's program.
struct PackerCase {
	const char *type;
	const char *inbound;           // the archive's name in the inbound directory
	const char *unpacker;          // the ready definition's program
	std::vector<std::string> pack; // the packer's command; empty for the test's own
	std::string (*build)(const std::vector<Member> &);
};

TEST_F(AutoRunTest, RealArchiversUnpackTheNodediffThatIsThenApplied)
{
	const PackerCase cases[] = {
	    {"ZIP", "NODEDIFF.Z41", "unzip", {"zip", "-q", "ARCHIVE", "NODEDIFF.341"}, nullptr},
	    {"ARJ",
	     "NODEDIFF.J41",
	     "arj",
	     {"arj", "a", "-y", "ARCHIVE.ARJ", "NODEDIFF.341"},
	     nullptr},
	    {"ARC", "NODEDIFF.A41", "arc", {"arc", "a", "ARCHIVE.ARC", "NODEDIFF.341"}, nullptr},
	    {"LZH", "NODEDIFF.L41", "lha", {}, &autotest::StoredLzh},
	    {"RAR", "NODEDIFF.R41", "unar", {}, &autotest::StoredRar},
	    {"RAR 5", "NODEDIFF.R42", "unar", {}, &autotest::StoredRar5},
	    {"ZOO", "NODEDIFF.O41", "unar", {}, &autotest::StoredZoo},
	};
	for (const PackerCase &c : cases) {
		SCOPED_TRACE(c.type);
		const bool packer_missing = !c.pack.empty() && !HostHas(c.pack.front());
		if (!HostHas(c.unpacker) || packer_missing) {
			ADD_FAILURE()
			    << c.type
			    << ": an archiver is not installed (scripts/test.sh installs it)";
			continue;
		}
		Write("FIDO/NL/NODELIST.334", SampleList());
		Write("PACK/NODEDIFF.341", SampleDiff());
		if (c.build == nullptr) {
			ASSERT_EQ(RunHost(Host("PACK"), c.pack), 0);
			const std::vector<std::string> made = Names("PACK");
			const auto archive =
			    std::find_if(made.begin(), made.end(),
			                 [](const auto &n) { return n.rfind("ARCHIVE", 0) == 0; });
			ASSERT_NE(archive, made.end());
			Write(std::string("FIDO/IN/") + c.inbound, Read("PACK/" + *archive));
		} else {
			Write(std::string("FIDO/IN/") + c.inbound,
			      c.build({{"NODEDIFF.341", SampleDiff()}}));
		}
		testsupport::RemoveHostTree(Host("PACK"));
		Config(ApplySection);
		const auto r = RunAuto();
		EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
		const std::string name = c.inbound;
		EXPECT_NE(r.err.find("Found nodelist archive: " + name +
		                     "\nExtracting from archive: " + name +
		                     "...\nApplying NODEDIFF.341 to NODELIST.334... Done!\n"
		                     "Nodes added: 2\n"),
		          std::string::npos)
		    << r.err;
		EXPECT_TRUE(r.err.ends_with("\n\nDone!\n")) << r.err;
		EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
		EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		EXPECT_FALSE(Exists("FIDO/!99"));
		testsupport::RemoveHostTree(Host("FIDO/NL/NODELIST.341"));
	}
}

TEST_F(AutoRunTest, RarZooAndPakAreRecognisedAndHandedToTheirDefinitions)
{
	// Each is told by its signature and given to the definition of its type, here a host
	// program that records what it was given (Debian has no unpacker for PAK's methods).
	Write("TOOLS/record", "#!/bin/sh\necho \"$@\" >> " + Host("RECORD.TXT") + "\n");
	::chmod(Host("TOOLS/record").c_str(), 0755);
	ASSERT_EQ(WriteDataFiles({"RAR=C:\\TOOLS\\RECORD rar", "ZOO=C:\\TOOLS\\RECORD zoo",
	                          "PAK=C:\\TOOLS\\RECORD pak"}),
	          0);
	Write("FIDO/IN/NODELIST.R41", std::string("Rar!\x1A\x07\x00 rest", 12));
	Write("FIDO/IN/NODELIST.Z41", "ZOO 2.10 Archive.\x1A");
	Write("FIDO/IN/NODELIST.P41", std::string("\x1A\x0B"
	                                          "PAKDATA",
	                                          9));
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.*", "ENDDIFF"});
	const auto r = RunAuto();
	// Nothing was unpacked, so no file was used: each stays in the inbound directory.
	EXPECT_EQ(r.exit_code, 65) << r.err;
	const std::string record = Read("RECORD.TXT");
	// The interpreter gives the archiver the archive's host path.
	for (const std::string type : {"rar", "zoo", "pak"}) {
		const std::string want = type + " " + Host("FIDO/!99/NODELIST.") +
		                         static_cast<char>(type[0] - 'a' + 'A') + "41 *.*\n";
		EXPECT_NE(record.find(want), std::string::npos) << record;
	}
	EXPECT_EQ(Names("FIDO/IN").size(), 3u);
	EXPECT_FALSE(Exists("FIDO/!99"));
}

TEST_F(AutoRunTest, EveryMatchingFileIsHandledAndNoneFoundRunsNoProcessor)
{
	const testsupport::RunOptions options = WithRecordingMakenl();
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.*",
	        "KILLDIFF=YES", "ENDDIFF", "PROCESSOR=MAKENL /Q"});
	auto r = RunAuto(options);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, "Done!\n");
	EXPECT_FALSE(Exists("RAN.TXT"));

	for (const char *name : {"NODELIST.001", "NODELIST.002", "NODELIST.003"}) {
		Write(std::string("FIDO/IN/") + name, autotest::SmallEdition(name[11] - '0'));
	}
	r = RunAuto(options);
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"),
	          (std::vector<std::string>{"NODELIST.001", "NODELIST.002", "NODELIST.003"}));
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	// A program word with no directory runs in the program's home.
	EXPECT_EQ(Read("RAN.TXT"), Host("FIDO") + "\n");
	EXPECT_FALSE(Exists("FIDO/!99"));
}

// A processor that cannot be started in its directory is said to be so and the next one
// runs; the run ends 69, a processor having failed.
TEST_F(AutoRunTest, AProcessorDirectoryThatDoesNotExistSkipsThatProcessorOnly)
{
	Write("FIDO/IN/NODELIST.001", autotest::SmallEdition(1));
	const testsupport::RunOptions options = WithRecordingMakenl();
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.*", "ENDDIFF",
	        "PROCESSOR=C:\\NOPE\\MAKENL.EXE C:\\NOPE\\MAKENL.CTL", "PROCESSOR=MAKENL"});
	const auto r = RunAuto(options);
	EXPECT_EQ(r.exit_code, 69) << r.err;
	EXPECT_EQ(r.out, "");
	const std::string line = "  Processor directory C:\\NOPE not found! MAKENL.EXE not run.";
	EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << r.err;
	EXPECT_EQ(autotest::AttributeOfRow(r.dump, line), "0C");
	EXPECT_EQ(Read("RAN.TXT"), Host("FIDO") + "\n");
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.001"});
	EXPECT_FALSE(Exists("FIDO/!99"));
}

TEST_F(AutoRunTest, AProgramInTheRootOfItsDriveLeavesNoWorkDirectoryBehind)
{
	// C: is the FidoNet directory itself, so the program's home is the bare drive C:.
	Write("FIDO/MAKENL", "#!/bin/sh\npwd > " + Host("RAN.TXT") + "\n");
	::chmod(Host("FIDO/MAKENL").c_str(), 0755);
	ASSERT_EQ(
	    RunHost(root_, {KORVEL_ARCDAT, "-d", Host("FIDO/BRISKEL/DATA"), "write", "--debian"}),
	    0);
	Write("FIDO/IN/NODEDIFF.Z41", autotest::StoredZip({{"NODEDIFF.341", SampleDiff()}}));
	Write("FIDO/NL/NODELIST.334", SampleList());
	Config({"INBOUND=C:\\IN", "NODELIST=C:\\NL", "NODEDIFF=NODEDIFF.*", "DIFFFILE=YES",
	        "TARGETLIST=NODELIST", "KILLDIFF=YES", "ENDDIFF", "PROCESSOR=C:\\MAKENL"});
	testsupport::RunOptions options;
	options.env["KORVEL_DRIVE_C"] = Host("FIDO");
	const auto r = RunAuto(options);
	EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
	EXPECT_EQ(Names("FIDO/NL"), (std::vector<std::string>{"NODELIST.334", "NODELIST.341"}));
	EXPECT_FALSE(Exists("FIDO/!99"));
	EXPECT_EQ(Read("RAN.TXT"), Host("FIDO") + "\n"); // the root of C:
}

TEST_F(AutoRunTest, WhatAnInterruptedRunLeftInTheWorkDirectoryIsNeverUsed)
{
	for (int i = 0; i < 30; ++i) {
		Write("FIDO/!99/STALE." + std::to_string(i), "left by a run that was killed");
	}
	Write("FIDO/!99/SUB/NODEDIFF.341", "x");
	Write("FIDO/IN/NODELIST.001", autotest::SmallEdition(1));
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.*", "ENDDIFF"});
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.001"});
	EXPECT_FALSE(Exists("FIDO/!99"));
}

TEST_F(AutoRunTest, CopyToTakesTheUnpackedFileToItsPath)
{
	testsupport::MakeHostDir(Host("BBS/NL"));
	Write("FIDO/IN/NODELIST.Z41", autotest::StoredZip({{"NODELIST.341", SampleList()}}));
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.Z*",
	        "COPYTO=C:\\BBS\\NL\\NODELIST.TXT", "KILLDIFF=YES", "ENDDIFF"});
	auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(Read("BBS/NL/NODELIST.TXT"), SampleList());
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
	EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{});

	// A destination that cannot be created fails the file, which stays; the run goes on.
	Write("FIDO/IN/NODELIST.Z41", autotest::StoredZip({{"NODELIST.341", SampleList()}}));
	Config({"INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODELIST.Z*",
	        "COPYTO=C:\\NOPE\\NODELIST.TXT", "KILLDIFF=YES", "ENDDIFF"});
	r = RunAuto();
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.exit_code, 65) << r.err;
	EXPECT_NE(r.err.find("  Copy to C:\\NOPE\\NODELIST.TXT failed!\n"
	                     "  NODELIST.Z41 not used! Kept in the inbound directory.\n"),
	          std::string::npos)
	    << r.err;
	EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODELIST.Z41"});
	EXPECT_FALSE(Exists("FIDO/!99"));
}

} // namespace
