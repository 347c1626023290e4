// Committing a file (function 68h): files and devices commit, a closed handle does not;
// starting the writeback of a stretch changes nothing a program can see.
#include "platform/dos/dos.h"
#include "tests/support/temp_drive.h"

#include <string>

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

// The writeback of a finished stretch is only a hint: the file stays as written and open,
// the commit after it succeeds, and a device or a closed handle are passed over.
TEST_F(CommitTest, StartingAStretchOnItsWayLeavesTheFileAsWritten)
{
	const dos::Result<uint16_t> file = dos::Create("LONG.TXT", 0);
	ASSERT_TRUE(file.ok());
	const std::string text(100000, 'x');
	ASSERT_EQ(dos::Write(file.value, text.data(), 60000).value, 60000u);
	dos::StartCommit(file.value, 0, 60000);
	ASSERT_EQ(dos::Write(file.value, text.data() + 60000, 40000).value, 40000u);
	dos::StartCommit(file.value, 60000, 1u << 30); // beyond the end
	dos::StartCommit(file.value, 0, 0);
	EXPECT_EQ(dos::CommitFile(file.value), dos::Error::None);
	const dos::Result<uint16_t> nul = dos::Open("NUL", dos::open_mode::Write);
	ASSERT_TRUE(nul.ok());
	dos::StartCommit(nul.value, 0, 4096);
	EXPECT_EQ(dos::Close(nul.value), dos::Error::None);
	EXPECT_EQ(dos::Close(file.value), dos::Error::None);
	dos::StartCommit(file.value, 0, 4096);
	EXPECT_EQ(Read("LONG.TXT"), text);
}

} // namespace
