// Committing a file (function 68h): files and devices commit, a closed handle does not.
#include "platform/dos/dos.h"
#include "tests/support/temp_drive.h"

namespace
{

using CommitTest = testsupport::TempDriveTest;

TEST_F(CommitTest, CommitsFilesAndDevicesAndRefusesClosedHandles)
{
	const dos::Result<uint16_t> file = dos::Create("NEW.TXT", 0);
	ASSERT_TRUE(file.ok());
	ASSERT_EQ(dos::Write(file.value, "abc", 3).value, 3u);
	EXPECT_EQ(dos::CommitFile(file.value), dos::Error::None);
	const dos::Result<uint16_t> nul = dos::Open("NUL", dos::open_mode::Write);
	ASSERT_TRUE(nul.ok());
	EXPECT_EQ(dos::CommitFile(nul.value), dos::Error::None);
	EXPECT_EQ(dos::Close(nul.value), dos::Error::None);
	EXPECT_EQ(dos::Close(file.value), dos::Error::None);
	EXPECT_EQ(dos::CommitFile(file.value), dos::Error::InvalidHandle);
	EXPECT_EQ(Read("NEW.TXT"), "abc");
}

} // namespace
