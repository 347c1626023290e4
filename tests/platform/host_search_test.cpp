// Host programs by a DOS-style name: the exact spelling, the lower-case one, then any other
// spelling of the directory (unless only the usual two are asked for); only executable
// regular files.
#include "platform/host/search.h"
#include "tests/support/temp_drive.h"

#include <sys/stat.h>

namespace
{

class HostSearchTest : public testsupport::ScratchDirTest
{
protected:
	void Program(std::string_view name, bool executable = true) const
	{
		Write(name, "#!/bin/sh\n");
		::chmod(Host(name).c_str(), executable ? 0755 : 0644);
	}
};

TEST_F(HostSearchTest, FindsTheExactTheLowerCaseAndThenAnySpelling)
{
	Program("unzip");
	Program("Arj");
	Program("LHA");
	EXPECT_EQ(platform::FindHostExecutable(root_, "UNZIP"), Host("unzip"));
	EXPECT_EQ(platform::FindHostExecutable(root_, "unzip"), Host("unzip"));
	EXPECT_EQ(platform::FindHostExecutable(root_, "ARJ"), Host("Arj"));
	EXPECT_EQ(platform::FindHostExecutable(root_, "lha"), Host("LHA"));
	EXPECT_EQ(platform::FindHostExecutable(root_, "ZIP"), "");
}

TEST_F(HostSearchTest, TheUsualSpellingsAloneLeaveTheDirectoryUnread)
{
	Program("Arj");
	Program("lha");
	EXPECT_EQ(platform::FindHostExecutable(root_, "ARJ", platform::Spellings::GivenOrLower),
	          "");
	EXPECT_EQ(platform::FindHostExecutable(root_, "Arj", platform::Spellings::GivenOrLower),
	          Host("Arj"));
	EXPECT_EQ(platform::FindHostExecutable(root_, "LHA", platform::Spellings::GivenOrLower),
	          Host("lha"));
}

TEST_F(HostSearchTest, TheLowerCaseSpellingMustBeAnExecutableFile)
{
	Program("unrar", false);
	testsupport::MakeHostDir(Host("arc"));
	Program("UnRar");
	Program("ARC");
	EXPECT_EQ(platform::FindHostExecutable(root_, "UNRAR"), Host("UnRar"));
	EXPECT_EQ(platform::FindHostExecutable(root_, "Arc"), Host("ARC"));
}

} // namespace
