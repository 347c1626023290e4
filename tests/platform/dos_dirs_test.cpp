// Making and removing directories.
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/support/temp_drive.h"

namespace
{

using testsupport::MakeHostDir;
using testsupport::TempDriveTest;

// Calls the directory functions with DOS paths and checks the error returned, in places also what
// then exists on the host under the temporary drive. The last test depends on the current
// directory each drive remembers, so its ChangeDirectory calls must come before the removals they
// block.
class DirTest : public TempDriveTest
{
};

TEST_F(DirTest, MakeDirectory)
{
	Write("FILE.TXT", "x");
	EXPECT_EQ(dos::MakeDirectory("C:\\Fido"), dos::Error::None);
	EXPECT_TRUE(Exists("Fido"));
	EXPECT_EQ(dos::MakeDirectory("FIDO"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::MakeDirectory("FILE.TXT"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::MakeDirectory("NONE\\SUB"), dos::Error::PathNotFound);
	EXPECT_EQ(dos::MakeDirectory("FIDO\\IN"), dos::Error::None);
	EXPECT_TRUE(Exists("Fido/IN"));
	EXPECT_EQ(dos::MakeDirectory("C:\\"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::MakeDirectory("Q:\\X"), dos::Error::InvalidDrive);
}

TEST_F(DirTest, RemoveDirectory)
{
	Write("FULL/F.TXT", "x");
	MakeHostDir(Host("EMPTY"));
	EXPECT_EQ(dos::RemoveDirectory("FULL"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::RemoveDirectory("FULL\\F.TXT"), dos::Error::PathNotFound);
	EXPECT_EQ(dos::RemoveDirectory("NONE"), dos::Error::PathNotFound);
	EXPECT_EQ(dos::RemoveDirectory("empty"), dos::Error::None);
	EXPECT_FALSE(Exists("EMPTY"));
	EXPECT_TRUE(Exists("FULL/F.TXT"));
}

TEST_F(DirTest, RemovingACurrentDirectoryOfAnyDriveIsRefused)
{
	MakeHostDir(Host("a/cur"));
	MakeHostDir(Host("here"));
	// D: is mapped onto the host directory behind C:\A, so D:\CUR and C:\A\CUR are one directory.
	// The removal through C: is refused because D: stands there, and moving D: back to its root is
	// enough to let the same call succeed.
	platform::MapDrive('D', Host("a"));
	ASSERT_EQ(dos::ChangeDirectory("D:\\CUR"), dos::Error::None);
	ASSERT_EQ(dos::ChangeDirectory("HERE"), dos::Error::None);
	EXPECT_EQ(dos::RemoveDirectory("C:\\A\\CUR"), dos::Error::CurrentDirectory);
	EXPECT_EQ(dos::RemoveDirectory("C:\\HERE"), dos::Error::CurrentDirectory);
	EXPECT_EQ(dos::RemoveDirectory("C:\\"), dos::Error::AccessDenied);
	ASSERT_EQ(dos::ChangeDirectory("D:\\"), dos::Error::None);
	EXPECT_EQ(dos::RemoveDirectory("C:\\A\\CUR"), dos::Error::None);
}

} // namespace
