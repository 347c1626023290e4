// A new edition is checked against its own checksum before it takes its name, in every
// mode: one changed byte in a data line of the bundled sample's nodediff is refused on the
// command line, with -FORCE and in the automatic run (zipped), and nothing of it is kept;
// with verification off it is kept with a warning; a damaged old edition is named.
#include "apply/crc16.h"
#include "tests/e2e/auto_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using autotest::AutoRunTest;
using autotest::SampleDiff;
using autotest::SampleList;
using testsupport::RunKorvel;
using testsupport::RunOptions;
using testsupport::RunResult;

const std::string Applying = "Applying NODEDIFF.341 to NODELIST.334... ";

// A data line of the nodediff's third A block: not the new edition's first line.
const std::string DiffLine = "Pvt,104,The_Quantum_Castle_BBS";
// A line of the old edition that the nodediff copies.
const std::string ListLine = ";S 05/11/2018 We now have our 2nd node";

// The text with the last character of the first occurrence of what changed to "X".
std::string Changed(std::string text, const std::string &what)
{
	const std::size_t at = text.find(what);
	EXPECT_NE(at, std::string::npos) << what;
	text[at + what.size() - 1] = 'X';
	return text;
}

// The CRC-16 of an edition's bytes after its first line.
unsigned Crc16OfBody(const std::string &edition)
{
	const std::size_t body = edition.find("\r\n") + 2;
	return Crc16Bitwise(0, reinterpret_cast<const uint8_t *>(edition.data() + body),
	                    edition.size() - body);
}

// The sample's new edition, correct: its first line states 49562.
std::string GoodNewEdition()
{
	const std::string root = testsupport::MakeTempDir("e2e-good");
	testsupport::WriteHostFile(root + "/NODELIST.334", SampleList());
	testsupport::WriteHostFile(root + "/NODEDIFF.341", SampleDiff());
	EXPECT_EQ(RunKorvel(root, {"NODEDIFF.341", "NODELIST.334"}).exit_code, 0);
	const std::string edition = testsupport::ReadHostFile(root + "/NODELIST.341");
	testsupport::RemoveHostTree(root);
	return edition;
}

class VerifyTest : public AutoRunTest
{
protected:
	// The inputs in the FidoNet directory, the nodediff with one byte changed.
	void PutDamagedDiff() const
	{
		Write("FIDO/NODELIST.334", SampleList());
		Write("FIDO/NODEDIFF.341", Changed(SampleDiff(), DiffLine));
	}
	RunResult Run(const std::vector<std::string> &args, RunOptions options = {}) const
	{
		options.cwd_relative = "FIDO";
		return RunKorvel(root_, args, options);
	}
	// The edition the damaged nodediff makes: the good one with the same byte changed.
	const std::string made_ = Changed(GoodNewEdition(), DiffLine);
	const std::string mismatch_ = "NODELIST.341 would have checksum " +
	                              std::to_string(Crc16OfBody(made_)) +
	                              ", its first line says 49562";
};

TEST_F(VerifyTest, AChangedByteIsRefusedOnTheCommandLineAndWithForce)
{
	ASSERT_EQ(Crc16OfBody(GoodNewEdition()), 49562u);
	const std::vector<std::string> modes[] = {{"NODEDIFF.341", "NODELIST.334"}, {"-FORCE"}};
	for (const auto &args : modes) {
		SCOPED_TRACE(args.front());
		PutDamagedDiff();
		const RunResult r = Run(args);
		EXPECT_EQ(r.exit_code, 65);
		EXPECT_EQ(r.err, Applying + "Error!\n\n  " + mismatch_ + "\n\n");
		EXPECT_EQ(autotest::AttributeOfRow(r.dump, "  NODELIST.341 would have"), "0C");
		// Nothing renamed, no temporary file left, the inputs as they were.
		EXPECT_EQ(Names("FIDO"),
		          (std::vector<std::string>{"IN", "KORVEL.EXE", "NL", "NODEDIFF.341",
		                                    "NODELIST.334"}));
		EXPECT_EQ(Read("FIDO/NODELIST.334"), SampleList());
	}
}

TEST_F(VerifyTest, WithVerificationOffTheEditionIsKeptWithAWarning)
{
	for (const char *value : {"off", "NO"}) {
		SCOPED_TRACE(value);
		PutDamagedDiff();
		RunOptions options;
		options.env["KORVEL_VERIFY"] = value;
		const RunResult r = Run({"NODEDIFF.341", "NODELIST.334"}, options);
		EXPECT_EQ(r.exit_code, 0);
		const std::string warning = "  NODELIST.341 has checksum " +
		                            std::to_string(Crc16OfBody(made_)) +
		                            ", its first line says 49562: NODELIST.341 kept, as "
		                            "verification is off";
		EXPECT_EQ(r.err, Applying + "Done!\n\n" + warning + "\n\nNodes added: 2\n\n");
		EXPECT_EQ(autotest::AttributeOfRow(r.dump, "  NODELIST.341 has checksum"), "0C");
		EXPECT_EQ(Read("FIDO/NODELIST.341"), made_);
		testsupport::RemoveHostTree(Host("FIDO/NODELIST.341"));
	}
	// Any other value leaves verification on.
	PutDamagedDiff();
	RunOptions on;
	on.env["KORVEL_VERIFY"] = "yes";
	EXPECT_EQ(Run({"NODEDIFF.341", "NODELIST.334"}, on).exit_code, 65);
}

// Only a first line with nothing after its last ":" states no checksum: applied
// unverified, in grey. Anything else that is no number from 0 to 65535 is a wrong
// checksum and refused as one, never taken for none.
TEST_F(VerifyTest, OnlyAnEmptyChecksumFieldStatesNoneAnythingElseIsWrong)
{
	// The new edition's first line ends in " : 49562" in the sample.
	const struct {
		const char *stated;
		const char *says; // nullptr: states none
	} cases[] = {
	    {"", nullptr},           {" : ", nullptr},
	    {" : 4956l", "4956l"}, // a letter for a digit
	    {" : 495620", "495620"}, {" : 65536", "65536"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.stated);
		std::string diff = SampleDiff();
		const std::size_t at = diff.find(" : 49562");
		ASSERT_NE(at, std::string::npos);
		diff.replace(at, 8, c.stated);
		Write("FIDO/NODELIST.334", SampleList());
		Write("FIDO/NODEDIFF.341", diff);
		const RunResult r = Run({"NODEDIFF.341", "NODELIST.334"});
		if (c.says == nullptr) {
			EXPECT_EQ(r.exit_code, 0);
			const std::string grey =
			    "  NODELIST.341 states no checksum in its first line: not verified";
			EXPECT_EQ(r.err, Applying + "Done!\n\n" + grey + "\n\nNodes added: 2\n\n");
			EXPECT_EQ(autotest::AttributeOfRow(r.dump, grey), "07");
			EXPECT_TRUE(Exists("FIDO/NODELIST.341"));
			testsupport::RemoveHostTree(Host("FIDO/NODELIST.341"));
			continue;
		}
		EXPECT_EQ(r.exit_code, 65);
		EXPECT_EQ(r.err, Applying +
		                     "Error!\n\n  NODELIST.341 would have checksum 49562, its "
		                     "first line says " +
		                     c.says + "\n\n");
		EXPECT_FALSE(Exists("FIDO/NODELIST.341"));
	}
}

TEST_F(VerifyTest, ADamagedOldEditionIsNamedAsTheCause)
{
	const std::string damaged = Changed(SampleList(), ListLine);
	Write("FIDO/NODELIST.334", damaged);
	Write("FIDO/NODEDIFF.341", SampleDiff());
	const RunResult r = Run({"NODEDIFF.341", "NODELIST.334"});
	EXPECT_EQ(r.exit_code, 65);
	// The old edition's body ends before its final Ctrl-Z.
	const std::string old_body = damaged.substr(0, damaged.size() - 1);
	EXPECT_EQ(r.err, Applying +
	                     "Error!\n\n  NODELIST.334 is damaged: checksum 35085 in its "
	                     "first line, " +
	                     std::to_string(Crc16OfBody(old_body)) + " computed\n\n");
	EXPECT_FALSE(Exists("FIDO/NODELIST.341"));
	EXPECT_EQ(Read("FIDO/NODELIST.334"), damaged);
}

TEST_F(VerifyTest, TheAutomaticRunKeepsTheOldEditionAndTheInboundFile)
{
	if (!autotest::HostHas("zip") || !autotest::HostHas("unzip")) {
		GTEST_SKIP() << "zip and unzip are not installed (scripts/test.sh installs them)";
	}
	for (const bool verify : {true, false}) {
		SCOPED_TRACE(verify ? "VERIFY=YES" : "VERIFY=NO");
		testsupport::RemoveHostTree(Host("FIDO/IN"));
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", SampleList());
		Write("PACK/NODEDIFF.341", Changed(SampleDiff(), DiffLine));
		ASSERT_EQ(
		    autotest::RunHost(Host("PACK"), {"zip", "-q", "NODEDIFF", "NODEDIFF.341"}), 0);
		Write("FIDO/IN/NODEDIFF.Z41", Read("PACK/NODEDIFF.zip"));
		testsupport::RemoveHostTree(Host("PACK"));
		std::vector<std::string> section = autotest::ApplySection;
		if (!verify) {
			section.insert(section.end() - 1, "VERIFY=NO");
		}
		Config(section);
		const RunResult r = RunAuto();
		const std::string found = "Found nodelist archive: NODEDIFF.Z41\nExtracting from "
		                          "archive: NODEDIFF.Z41...\n" +
		                          Applying;
		if (verify) {
			EXPECT_EQ(r.exit_code, 65);
			// The reason follows the line of the file not used.
			EXPECT_NE(r.err.find(found +
			                     "Error!\n  NODEDIFF.Z41 not used! Kept in the inbound "
			                     "directory.\n  " +
			                     mismatch_ + "\n"),
			          std::string::npos)
			    << r.err;
			// No KILLOLDLIST, no KILLDIFF: the old edition and the inbound file stay.
			EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.334"});
			EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{"NODEDIFF.Z41"});
		} else {
			EXPECT_EQ(r.exit_code, 0);
			EXPECT_NE(r.err.find(found + "Done!\n  NODELIST.341 has checksum"),
			          std::string::npos)
			    << r.err;
			EXPECT_EQ(Names("FIDO/NL"), std::vector<std::string>{"NODELIST.341"});
			EXPECT_EQ(Read("FIDO/NL/NODELIST.341"), made_);
			EXPECT_EQ(Names("FIDO/IN"), std::vector<std::string>{});
		}
		EXPECT_FALSE(Exists("FIDO/!99"));
	}
}

} // namespace
