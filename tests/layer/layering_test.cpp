// The rooms of the source tree include only what ARCHITECTURE.md's table allows them.

#include "tests/layer/layering.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One fault a line, so a failed test shows the whole list and not just that there was one.
std::string Joined(const std::vector<std::string> &faults)
{
	std::string text;
	for (const std::string &fault : faults) {
		text += fault + "\n";
	}
	return text;
}

TEST(Layering, TheTreeKeepsTheTable)
{
	const std::vector<std::string> faults = layering::CheckTree(KORVEL_SOURCE_DIR);
	EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST(Layering, ReadsTheTable)
{
	const layering::Table table = layering::ReadTable("# Rooms\n"
	                                                  "\n"
	                                                  "| Room | May include |\n"
	                                                  "| --- | --- |\n"
	                                                  "| `a/low` | - |\n"
	                                                  "| `a/high` | `a/low` |\n"
	                                                  "| `top/` | `a/high`, `a/low` |\n"
	                                                  "| `tests` | every room |\n"
	                                                  "\n"
	                                                  "| `late` | `a/low` |\n");
	// The four are a/low, a/high, top and tests. "late" is missing because the blank line before
	// it ended the table. Stopping here on a mismatch also keeps the at() calls below from
	// throwing on a missing room.
	ASSERT_EQ(table.size(), 4u);
	EXPECT_TRUE(table.at("a/low").empty());
	EXPECT_EQ(table.at("a/high"), (std::set<std::string>{"a/low"}));
	EXPECT_EQ(table.at("top"), (std::set<std::string>{"a/high", "a/low"}));
	// "every room" takes in the room itself, hence four and not three.
	EXPECT_EQ(table.at("tests").size(), 4u);
	EXPECT_EQ(layering::RoomOf(table, "a/low/x.h"), "a/low");
	EXPECT_EQ(layering::RoomOf(table, "a/lower/x.h"), "");
	EXPECT_EQ(layering::RoomOf(table, "top/sub/x.cpp"), "top");
}

// The project's own table, in a small tree of one file that includes one header.
class LayeringFixture : public testsupport::ScratchDirTest
{
protected:
	// Copies the project's real table into the scratch tree, so the cases below depend on it and
	// must follow when its arrows change. The include stands on the third line of the probe, which
	// is where the ":3:" in the expected faults comes from. The included header is never written,
	// since its path alone decides its room.
	std::vector<std::string> CheckOne(const std::string &file, const std::string &include)
	{
		Write("ARCHITECTURE.md",
		      testsupport::ReadHostFile(std::string(KORVEL_SOURCE_DIR) + "/ARCHITECTURE.md"));
		Write(file, "// A probe.\n\n#include \"" + include + "\"\n");
		return layering::CheckTree(root_);
	}
};

TEST_F(LayeringFixture, NamesTheArrowsTheTableDoesNotList)
{
	struct Case {
		const char *file;
		const char *include;
		const char *fault; // empty: allowed
	};
	// The probe in "elsewhere" has no line number in its fault: a file of no room is reported
	// once, before its includes are read.
	const Case cases[] = {
	    {"platform/dos/probe.cpp", "auto/autorun.h",
	     "platform/dos/probe.cpp:3: platform/dos may not include auto (\"auto/autorun.h\")"},
	    {"apply/probe.cpp", "auto/config.h",
	     "apply/probe.cpp:3: apply may not include auto (\"auto/config.h\")"},
	    {"platform/host/probe.h", "platform/crt/crt.h",
	     "platform/host/probe.h:3: platform/host may not include platform/crt "
	     "(\"platform/crt/crt.h\")"},
	    {"auto/probe.cpp", "unknown/thing.h",
	     "auto/probe.cpp:3: includes \"unknown/thing.h\", of no room"},
	    {"elsewhere/probe.cpp", "apply/select.h", "elsewhere/probe.cpp: in no room of the table"},
	    {"auto/probe.cpp", "apply/select.h", ""},
	    {"platform/dos/probe.cpp", "platform/dos/dos.h", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
		// The probe of the case before would otherwise still lie in the tree and could add its own
		// fault to this one's.
		testsupport::RemoveHostTree(root_);
		const std::vector<std::string> faults = CheckOne(c.file, c.include);
		if (*c.fault) {
			ASSERT_EQ(faults.size(), 1u) << Joined(faults);
			EXPECT_EQ(faults[0], c.fault);
		} else {
			EXPECT_TRUE(faults.empty()) << Joined(faults);
		}
	}
}

TEST_F(LayeringFixture, ATreeWithoutTheTableFails)
{
	// No ARCHITECTURE.md is written. The check gives up before it reads any source, so the include
	// here adds no second fault.
	Write("apply/probe.cpp", "#include \"auto/config.h\"\n");
	const std::vector<std::string> faults = layering::CheckTree(root_);
	ASSERT_EQ(faults.size(), 1u);
	// The fault begins with the path of the scratch folder, so only the part after it is looked
	// for.
	EXPECT_NE(faults[0].find("ARCHITECTURE.md: no table"), std::string::npos) << faults[0];
}

} // namespace
