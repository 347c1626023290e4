// Drive Z:, the command interpreter's directory: beside korvel in the build tree, in
// ../lib/korvel/z of an install (../share/korvel/z of an earlier one), or where
// KORVEL_DRIVE_Z says. Shown by applying a
// nodediff that lies on Z:.
#include "tests/support/temp_drive.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;

class ZDriveTest : public testsupport::ScratchDirTest
{
protected:
	void SetUp() override
	{
		ScratchDirTest::SetUp();
		testsupport::MakeHostDir(Host("prefix/bin"));
		fs::copy_file(KORVEL_BINARY, Host("prefix/bin/korvel"));
	}
	void PutSample(const std::string &dir) const
	{
		for (const char *name : {"NODEDIFF.341", "NODELIST.334"}) {
			Write(dir + "/" + name,
			      testsupport::ReadHostFile(std::string(KORVEL_SOURCE_DIR) +
			                                "/sample/" + name));
		}
	}
	int ApplyOnZ(const testsupport::RunOptions &base = {}) const
	{
		testsupport::RunOptions options = base;
		options.program = Host("prefix/bin/korvel");
		return testsupport::RunKorvel(root_, {"Z:\\NODEDIFF.341", "Z:\\NODELIST.334"},
		                              options)
		    .exit_code;
	}
};

TEST_F(ZDriveTest, InstalledLayoutThenBuildLayoutThenTheSetting)
{
	PutSample("prefix/share/korvel/z");
	EXPECT_EQ(ApplyOnZ(), 0);
	EXPECT_TRUE(Exists("prefix/share/korvel/z/NODELIST.341"));

	PutSample("prefix/lib/korvel/z");
	EXPECT_EQ(ApplyOnZ(), 0);
	EXPECT_TRUE(Exists("prefix/lib/korvel/z/NODELIST.341"));

	PutSample("prefix/bin/z");
	EXPECT_EQ(ApplyOnZ(), 0);
	EXPECT_TRUE(Exists("prefix/bin/z/NODELIST.341"));

	PutSample("elsewhere");
	testsupport::RunOptions mapped;
	mapped.env["KORVEL_DRIVE_Z"] = Host("elsewhere");
	EXPECT_EQ(ApplyOnZ(mapped), 0);
	EXPECT_TRUE(Exists("elsewhere/NODELIST.341"));
}

TEST_F(ZDriveTest, NoInterpreterDirectoryLeavesZUnmapped)
{
	EXPECT_EQ(ApplyOnZ(), 66); // the nodelist is not found
}

} // namespace
