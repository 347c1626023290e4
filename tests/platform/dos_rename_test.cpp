// Renaming (function 56h): within a drive, never over another entry, the new spelling kept.
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/support/temp_drive.h"

#include <filesystem>

namespace
{

using RenameTest = testsupport::TempDriveTest;

TEST_F(RenameTest, RenamesWithinADriveAndRefusesTheRest)
{
	Write("IN/NODELIST.334", "a");
	Write("IN/other.txt", "b");
	testsupport::MakeHostDir(Host("d"));
	platform::MapDrive('D', Host("d"));
	EXPECT_EQ(dos::Rename("IN\\NODELIST.334", "IN\\NODELIST.OLD"), dos::Error::None);
	EXPECT_EQ(Read("IN/NODELIST.OLD"), "a");
	EXPECT_FALSE(Exists("IN/NODELIST.334"));
	// Another letter case of the same entry is no clash: the new spelling is taken.
	EXPECT_EQ(dos::Rename("IN\\OTHER.TXT", "IN\\OTHER.TXT"), dos::Error::None);
	EXPECT_TRUE(Exists("IN/OTHER.TXT"));
	EXPECT_EQ(dos::Rename("IN\\OTHER.TXT", "in\\nodelist.old"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::Rename("IN\\NONE", "IN\\X"), dos::Error::FileNotFound);
	EXPECT_EQ(dos::Rename("IN\\OTHER.TXT", "D:\\OTHER.TXT"), dos::Error::NotSameDevice);
	EXPECT_EQ(dos::Rename("IN\\OTHER.TXT", "IN\\*.TXT"), dos::Error::PathNotFound);
	EXPECT_EQ(dos::Rename("IN", "OUT"), dos::Error::None); // directories too
	EXPECT_TRUE(std::filesystem::is_directory(Host("OUT")));
}

} // namespace
