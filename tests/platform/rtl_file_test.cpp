// Byte and record files and the directory operations on a temporary drive: results,
// error numbers, and that they run whatever error is pending.
#include "platform/dos/drives.h"
#include "platform/rtl/rtl.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_drive.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace
{

// Runs block reads and writes, error numbers and directory changes on a temporary drive, then
// looks at the host side of that drive for the effect. A file variable goes through Assign, then
// Reset or Rewrite with a record size, then transfers counted in records, then Close. The calls
// return no status: a failure lands in one pending-error slot, which PendingIoError reads and
// TakeIoError reads and clears. A test therefore has to take each expected error before the next
// check of the slot. The open mode, the drive table and the current drive are shared state too, so
// the order of steps within a test matters.
class RtlFileTest : public testsupport::TempDriveTest
{
};

TEST_F(RtlFileTest, BlocksAndRecordsReadAndWrite)
{
	rtl::File f;
	rtl::Assign(f, "DATA.BIN");
	rtl::Rewrite(f, 1);
	const std::string bytes = "0123456789";
	rtl::BlockWrite(f, bytes.data(), 10);
	EXPECT_EQ(rtl::FileSize(f), 10u);
	rtl::Close(f);
	EXPECT_EQ(Read("DATA.BIN"), bytes);
	EXPECT_EQ(rtl::PendingIoError(), 0);

	rtl::Reset(f, 4);
	// The record size given to Reset sets the unit: 10 bytes in records of 4 make 10 / 4 = 2 whole
	// records, and the last 2 bytes are not counted.
	EXPECT_EQ(rtl::FileSize(f), 2u) << "whole records only";
	char buf[16] = {};
	uint32_t got = 0;
	rtl::BlockRead(f, buf, 1, &got);
	EXPECT_EQ(got, 1u);
	EXPECT_EQ(std::string(buf, 4), "0123");
	EXPECT_EQ(rtl::FilePos(f), 1u);
	EXPECT_FALSE(rtl::Eof(f));
	// Three records are asked for with 6 bytes left. All 6 reach the buffer, but the count tells
	// only the 1 record that is complete, so a caller going by the count misses the 2 bytes behind
	// it.
	rtl::BlockRead(f, buf, 3, &got);
	EXPECT_EQ(got, 1u) << "two records and two bytes were left";
	EXPECT_EQ(std::string(buf, 6), "456789");
	EXPECT_TRUE(rtl::Eof(f));
	EXPECT_EQ(rtl::PendingIoError(), 0);

	// Record 1 begins at byte 4, so two records would need bytes 4 to 11 of a file of 10. From
	// record 0 the same read ends at byte 8 and succeeds.
	rtl::Seek(f, 1);
	EXPECT_EQ(rtl::FilePos(f), 1u);
	rtl::BlockRead(f, buf, 2); // without a count: short is error 100
	EXPECT_EQ(rtl::TakeIoError(), 100);
	rtl::Seek(f, 0);
	rtl::BlockRead(f, buf, 2);
	EXPECT_EQ(rtl::PendingIoError(), 0);
	rtl::Close(f);
}

TEST_F(RtlFileTest, RewriteTruncatesAndResetUsesTheOpenMode)
{
	Write("DATA.BIN", "a long old file");
	rtl::File f;
	rtl::Assign(f, "data.bin");
	rtl::Rewrite(f, 1);
	rtl::BlockWrite(f, "new", 3);
	rtl::BlockWrite(f, "", 0); // nothing to write cuts nothing
	rtl::Close(f);
	EXPECT_EQ(Read("DATA.BIN"), "new");

	// Reset takes its access from this global at the moment of opening. Opening read-only
	// succeeds; it is the later write that is refused with 5.
	rtl::FileOpenMode = 0; // read only
	rtl::Reset(f, 1);
	rtl::BlockWrite(f, "x", 1);
	EXPECT_EQ(rtl::TakeIoError(), 5);
	rtl::Close(f);

	testsupport::SetHostReadOnly(Host("DATA.BIN"), true);
	// 66 is the 64 of the later case plus 2 for read/write access, so here the open itself fails.
	// The variable stays Closed, which is why it can be reset again without a Close between.
	rtl::FileOpenMode = 66;
	rtl::Reset(f, 1);
	EXPECT_EQ(rtl::TakeIoError(), 5) << "read/write access to a read-only file";
	EXPECT_EQ(f.mode, rtl::FileMode::Closed);
	rtl::FileOpenMode = 64; // read, deny none
	rtl::Reset(f, 1);
	EXPECT_EQ(rtl::PendingIoError(), 0);
	rtl::Close(f);
}

TEST_F(RtlFileTest, FileOperationsRunWhateverIsPending)
{
	rtl::SetIoError(42);
	rtl::File f;
	rtl::Assign(f, "P.BIN");
	rtl::Rewrite(f, 1);
	rtl::BlockWrite(f, "abc", 3);
	rtl::Close(f);
	rtl::Reset(f, 1);
	// The read fills the buffer exactly, so Eof is already true without another read being tried.
	char buf[3] = {};
	rtl::BlockRead(f, buf, 3);
	EXPECT_EQ(rtl::FileSize(f), 3u);
	EXPECT_TRUE(rtl::Eof(f));
	rtl::Close(f);
	EXPECT_EQ(std::string(buf, 3), "abc");
	EXPECT_EQ(rtl::PendingIoError(), 42) << "successes leave the slot as it was";
	rtl::Erase(f);
	EXPECT_FALSE(Exists("P.BIN"));
	rtl::MkDir("NEWDIR");
	EXPECT_TRUE(Exists("NEWDIR"));
	EXPECT_EQ(rtl::PendingIoError(), 42);
	rtl::Reset(f, 1); // a failure replaces the number
	EXPECT_EQ(rtl::TakeIoError(), 2);
}

TEST_F(RtlFileTest, MisuseGivesTheRunTimeLibraryNumbers)
{
	// 102 means that no name was ever assigned, 103 below that a name is there but the file is not
	// open.
	char buf[4] = {};
	rtl::File never;
	rtl::Reset(never);
	EXPECT_EQ(rtl::TakeIoError(), 102);
	rtl::Rewrite(never);
	EXPECT_EQ(rtl::TakeIoError(), 102);
	rtl::Erase(never);
	EXPECT_EQ(rtl::TakeIoError(), 102);

	rtl::File closed;
	rtl::Assign(closed, "X.BIN");
	// Starts at 9 so that the 0 expected below proves that a failed read writes the count.
	uint32_t got = 9;
	rtl::BlockRead(closed, buf, 1, &got);
	EXPECT_EQ(rtl::TakeIoError(), 103);
	EXPECT_EQ(got, 0u);
	rtl::BlockWrite(closed, buf, 1);
	EXPECT_EQ(rtl::TakeIoError(), 103);
	rtl::Close(closed);
	EXPECT_EQ(rtl::TakeIoError(), 103);
	// Eof answers true on a closed file besides setting 103, so a loop that reads until Eof ends
	// instead of spinning.
	EXPECT_TRUE(rtl::Eof(closed));
	EXPECT_EQ(rtl::TakeIoError(), 103);

	rtl::Erase(closed);
	EXPECT_EQ(rtl::TakeIoError(), 2);
	rtl::Assign(closed, "");
	rtl::Reset(closed);
	EXPECT_EQ(rtl::TakeIoError(), 2);
}

TEST_F(RtlFileTest, AShortWriteIsError101WithoutACount)
{
	struct Case {
		bool with_count;
		int exit_code; // the pending number, or 200 + records written
	};
	// The limit of 100 bytes cuts a write of 50 records of 4 bytes in half: 100 / 4 = 25 records
	// get through. Without a count that is error 101; with one the caller learns 25 and nothing is
	// pending, giving exit code 225.
	for (const Case c : {Case{false, 101}, Case{true, 200 + 25}}) {
		const testsupport::Ended e = testsupport::RunToEnd([&] {
			// By default SIGXFSZ would kill the process at the limit. Ignored, it lets the write
			// come back short. The signal setting and the limit last as long as the process, hence
			// the child.
			std::signal(SIGXFSZ, SIG_IGN);
			struct rlimit lim {
				100, 100
			};
			::setrlimit(RLIMIT_FSIZE, &lim);
			rtl::File f;
			rtl::Assign(f, "FULL.BIN");
			rtl::Rewrite(f, 4);
			const std::string bytes(200, 'x');
			uint32_t written = 0;
			rtl::BlockWrite(f, bytes.data(), 50, c.with_count ? &written : nullptr);
			std::_Exit(c.with_count && rtl::PendingIoError() == 0
			               ? 200 + static_cast<int>(written)
			               : rtl::PendingIoError());
		});
		EXPECT_EQ(e.exit_code, c.exit_code);
	}
	EXPECT_EQ(Read("FULL.BIN").size(), 100u);
}

TEST_F(RtlFileTest, DirectoriesAreMadeChangedAndRemoved)
{
	rtl::MkDir("SUB");
	EXPECT_EQ(rtl::PendingIoError(), 0);
	rtl::MkDir("SUB");
	EXPECT_EQ(rtl::TakeIoError(), 5);
	rtl::ChDir("SUB");
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "SUB");
	// The current directory cannot be removed, which is error 16, so the test steps out of it
	// before the removal that succeeds.
	rtl::RmDir("\\SUB");
	EXPECT_EQ(rtl::TakeIoError(), 16);
	rtl::ChDir("..");
	rtl::RmDir("SUB");
	EXPECT_EQ(rtl::PendingIoError(), 0);
	EXPECT_FALSE(Exists("SUB"));
	rtl::ChDir("NOWHERE");
	EXPECT_EQ(rtl::TakeIoError(), 3);
	rtl::RmDir("NOWHERE");
	EXPECT_NE(rtl::TakeIoError(), 0);
}

TEST_F(RtlFileTest, ADriveLetterSelectsTheDrive)
{
	const std::string other = testsupport::MakeTempDir("drive-d");
	testsupport::MakeHostDir(other + "/IN");
	platform::MapDrive('D', other);
	// Drives are numbered from A = 0 here, whereas the 0 passed to GetCurrentDirectory stands for
	// the current drive.
	const uint8_t c_drive = 2;
	const uint8_t d_drive = 3;

	rtl::ChDir("D:\\NOPE");
	EXPECT_EQ(rtl::TakeIoError(), 3);
	EXPECT_EQ(dos::GetCurrentDrive(), c_drive) << "a failed change keeps the drive";

	rtl::ChDir("d:\\in");
	EXPECT_EQ(rtl::PendingIoError(), 0);
	EXPECT_EQ(dos::GetCurrentDrive(), d_drive);
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "IN");

	// A bare drive letter changes only the drive. D: still has IN as its directory when the test
	// comes back to it.
	rtl::ChDir("C:");
	EXPECT_EQ(dos::GetCurrentDrive(), c_drive);
	rtl::ChDir("D:");
	EXPECT_EQ(dos::GetCurrentDrive(), d_drive);
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "IN") << "the drive keeps its directory";
	rtl::ChDir("C:\\");
	EXPECT_EQ(dos::GetCurrentDrive(), c_drive);

	rtl::ChDir("Q:\\");
	EXPECT_EQ(rtl::TakeIoError(), 15);
	EXPECT_EQ(dos::GetCurrentDrive(), c_drive);
	platform::MapDrive('D', "");
	testsupport::RemoveHostTree(other);
}

} // namespace
