// Swapped runs to a swap file through SpawnProgram: where the file goes, what it is called
// on old and new DOS, and a disk too small for it.
#include "child_fixture.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"
#include "tests/support/run_to_end.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using spawntest::ChildTest;

class SwapFileRunTest : public ChildTest
{
protected:
	void SetUp() override
	{
		ChildTest::SetUp();
		testsupport::MakeHostDir(Host("RO"));
		Write("AFILE", "x");
		machine::Settings().ems.present = false;
		machine::Settings().xms.present = false;
		dos::LayOutMemory();
		// While the child runs: the files of every directory, to see the swap file.
		machine::SetChildHook([this](uint16_t) { during_ = Files(); });
	}
	void TearDown() override
	{
		testsupport::SetHostReadOnly(Host("RO"), false);
		ChildTest::TearDown();
	}
	// The files that are there while the child runs and not before it.
	std::vector<std::string> SwapFiles(const std::set<std::string> &before) const
	{
		std::vector<std::string> extra;
		for (const std::string &f : during_) {
			if (!before.count(f)) {
				extra.push_back(f);
			}
		}
		return extra;
	}

	std::set<std::string> during_;
};

TEST_F(SwapFileRunTest, TheSwapFileGoesToTheFirstUsableDirectory)
{
	testsupport::SetHostReadOnly(Host("RO"), true);
	struct Case {
		std::vector<std::string> env;
		const char *dir; // host directory below the root
	} cases[] = {
	    {{"TMP=C:\\TEMP"}, "TEMP/"},          {{"TMP=C:\\RO", "TEMP=C:\\TEMP"}, "TEMP/"},
	    {{"TMP=C:\\AFILE", "TEMP=D:\\"}, ""}, // on drive D:
	    {{"TMP=C:\\MISSING"}, "WORK/"},       {{}, "WORK/"},
	};
	for (const Case &c : cases) {
		SetEnv(c.env);
		const auto before_files = Files();
		const auto before = spawntest::Trace();
		EXPECT_EQ(SpawnProgram("PROBE", "-exit 1", 0x0207, 0xFFFF, true), 1);
		EXPECT_EQ(SwapInfo.SwapMedium, MediumFile);
		const auto swap = SwapFiles(before_files);
		const std::string where = c.env.empty() ? "" : c.env[0];
		if (std::string(c.dir).empty()) {
			EXPECT_TRUE(swap.empty()) << where;
			EXPECT_EQ(std::string(
			              reinterpret_cast<const char *>(SwapInfo.SwapFileName.data()))
			              .rfind("D:\\", 0),
			          0u);
		} else {
			ASSERT_EQ(swap.size(), 1u) << where;
			EXPECT_EQ(swap[0].rfind(c.dir, 0), 0u) << where << ": " << swap[0];
		}
		ExpectNothingLeft(before, before_files, where);
	}
}

TEST_F(SwapFileRunTest, OldDosNamesTheFileItself)
{
	machine::Settings().dos.major = 2;
	machine::Settings().dos.minor = 11;
	SetEnv({"TMP=C:\\TEMP"});
	Write("TEMP/$$AAAAAA.AAA", "");
	Write("TEMP/$$AAAAAA.AAB", "");
	const auto before = Files();
	EXPECT_EQ(SpawnProgram("PROBE", "-exit 0", 0x0207, 0xFFFF, true), 0);
	EXPECT_EQ(SwapFiles(before), std::vector<std::string>{"TEMP/$$AAAAAA.AAC"});
	EXPECT_EQ(Files(), before);
	// With DOS 3 and later, DOS makes the name up.
	machine::Settings().dos.major = 6;
	EXPECT_EQ(SpawnProgram("PROBE", "-exit 0", 0x0207, 0xFFFF, true), 0);
	ASSERT_EQ(SwapFiles(before).size(), 1u);
	EXPECT_NE(SwapFiles(before)[0].find("TEMP/"), std::string::npos);
	EXPECT_EQ(Files(), before);
}

TEST_F(SwapFileRunTest, ADiskTooSmallLeavesNoMedium)
{
	SetEnv({"TMP=C:\\TEMP"});
	const auto before = Files();
	// A cap on the size of the files the program writes stands for a full disk.
	const auto ended = testsupport::RunInChild(
	    [] { return SpawnProgram("PROBE", "-exit 0", 0x0004, 0xFFFF, true) == 0x0101 ? 7 : 8; },
	    64 * 1024);
	EXPECT_EQ(ended.exit_code, 7);
	EXPECT_FALSE(Exists("WORK/probe-report.txt"));
	EXPECT_EQ(Files(), before);
}

} // namespace
