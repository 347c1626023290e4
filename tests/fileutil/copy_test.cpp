#include "fileutil/copy.h"
#include "fileutil/replace.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "platform/machine/settings.h"
#include "platform/rtl/rtl.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// A bitwise CRC-32, independent of the table.
uint32_t ReferenceCrc(std::string_view bytes)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (char c : bytes) {
		crc ^= static_cast<uint8_t>(c);
		for (int k = 0; k < 8; ++k) {
			crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
		}
	}
	return ~crc;
}

std::string RandomBytes(std::size_t n, unsigned seed)
{
	std::mt19937 gen(seed);
	std::string s(n, '\0');
	for (char &c : s) {
		c = static_cast<char>(gen() & 0xFFu);
	}
	return s;
}

std::string Hex8(uint32_t v)
{
	char text[9];
	std::snprintf(text, sizeof text, "%08X", v);
	return text;
}

class StartUpTest : public testsupport::TempDriveTest
{
};

class CopyTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		InitCopyUnit();
		rtl::FileOpenMode = 66;
		heap_before_ = rtl::HeapInUse();
	}
	void TearDown() override
	{
		rtl::HeapRefuseAll(false);
		rtl::HeapRefuseNth(0);
		EXPECT_EQ(rtl::HeapInUse(), heap_before_) << "a buffer was not released";
		EXPECT_EQ(rtl::PendingIoError(), 0) << "an I/O error was left pending";
		TempDriveTest::TearDown();
	}

	std::size_t heap_before_ = 0;
};

// Without the start-up step a refused request ends the program with run-time error 203.
TEST_F(StartUpTest, InitCopyUnitMakesARefusedRequestYieldNoBlock)
{
	const auto refused_request = [] {
		rtl::HeapRefuseAll(true);
		return rtl::GetMem(CopyBufferSize) == nullptr ? 0 : 1;
	};
	EXPECT_EQ(testsupport::RunInChild(refused_request).exit_code, 203);
	EXPECT_EQ(testsupport::RunInChild([&] {
		          InitCopyUnit();
		          return refused_request();
	          }).exit_code,
	          0);
}

TEST(CrcTable, IsTheReflectedIeeeTable)
{
	for (uint32_t n = 0; n < 256; ++n) {
		uint32_t c = n;
		for (int k = 0; k < 8; ++k) {
			c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
		}
		ASSERT_EQ(CrcTable[n], c) << "entry " << n;
	}
}

TEST(HexText, UpperCaseWithLeadingZeros)
{
	EXPECT_EQ(HexByte(0).str(), "00");
	EXPECT_EQ(HexByte(0xAB).str(), "AB");
	EXPECT_EQ(HexWord(10).str(), "000A");
	EXPECT_EQ(HexWord(0xBEEF).str(), "BEEF");
	EXPECT_EQ(HexLong(255).str(), "000000FF");
	EXPECT_EQ(HexLong(0xDEADBEEFu).str(), "DEADBEEF");
	EXPECT_EQ(HexLong(0x01234567u).str(), "01234567");
}

TEST_F(CopyTest, FileCrc32OfKnownContents)
{
	struct Case {
		std::string bytes;
		const char *expected;
	};
	const Case cases[] = {
	    {"123456789", "CBF43926"},
	    {"The quick brown fox jumps over the lazy dog", "414FA339"},
	    {"", "00000000"},
	    {std::string("\0", 1), "D202EF8D"},
	};
	for (const Case &c : cases) {
		Write("F.DAT", c.bytes);
		EXPECT_EQ(FileCrc32("C:\\F.DAT").str(), c.expected) << c.bytes;
	}
	// Block boundaries of the checksum buffer.
	for (std::size_t size : {ChecksumBufferSize - 1, ChecksumBufferSize, ChecksumBufferSize + 1,
	                         2 * ChecksumBufferSize, std::size_t{100001}}) {
		const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
		Write("F.DAT", bytes);
		EXPECT_EQ(FileCrc32("F.DAT").str(), Hex8(ReferenceCrc(bytes))) << size;
	}
}

// The library's CRC is the table's, at every alignment and length the fast paths split
// differently, and over a large file.
TEST(Crc32, TheLibraryAgreesWithTheConstantTable)
{
	const std::string bytes = RandomBytes(4 << 20, 3);
	const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
	for (std::size_t offset = 0; offset < 16; ++offset) {
		for (std::size_t length = 0; length <= 400; ++length) {
			ASSERT_EQ(UpdateCrc32(0xFFFFFFFFu, data + offset, length),
			          UpdateCrc32ByTable(0xFFFFFFFFu, data + offset, length))
			    << offset << " " << length;
		}
	}
	// A running value carried from one block to the next, as the checksum loop does.
	uint32_t running = 0xFFFFFFFFu;
	for (std::size_t at = 0; at < bytes.size(); at += 65537) {
		running = UpdateCrc32(running, data + at,
		                      std::min<std::size_t>(65537, bytes.size() - at));
	}
	EXPECT_EQ(running, UpdateCrc32ByTable(0xFFFFFFFFu, data, bytes.size()));
	EXPECT_EQ(~running, ReferenceCrc(bytes));
}

TEST_F(CopyTest, FileCrc32OfAFileThatCannotBeOpened)
{
	Write("RO.DAT", "123456789");
	testsupport::SetHostReadOnly(Host("RO.DAT"), true); // opening asks for write access
	EXPECT_EQ(FileCrc32("C:\\RO.DAT").str(), "00000000");
	EXPECT_EQ(FileCrc32("C:\\MISSING.DAT").str(), "00000000");
	EXPECT_EQ(FileCrc32("C:\\NOWHERE\\F.DAT").str(), "00000000");
}

TEST_F(CopyTest, VerifiedCopyAcrossBufferBoundaries)
{
	testsupport::MakeHostDir(Host("WORK"));
	for (std::size_t size : {std::size_t{0}, std::size_t{1}, CopyBufferSize - 1, CopyBufferSize,
	                         CopyBufferSize + 1, ChecksumBufferSize + 1}) {
		const std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 7);
		Write("IN/NODEDIFF.341", bytes);
		EXPECT_TRUE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\WORK\\")) << size;
		EXPECT_EQ(Read("WORK/NODEDIFF.341"), bytes) << size;
	}
}

TEST_F(CopyTest, VerifiedCopyReplacesAnExistingDestination)
{
	Write("IN/NODELIST.334", "short");
	Write("NL/NODELIST.334", std::string(20000, 'o'));
	EXPECT_TRUE(VerifiedCopy("NODELIST.334", "C:\\IN\\", "C:\\NL"));
	EXPECT_EQ(Read("NL/NODELIST.334"), "short");
}

TEST_F(CopyTest, VerifiedCopyEmptyDirectoryIsTheRoot)
{
	Write("NODEDIFF.341", "root file");
	testsupport::MakeHostDir(Host("WORK"));
	ASSERT_EQ(dos::ChangeDirectory("\\WORK"), dos::Error::None);
	EXPECT_TRUE(VerifiedCopy("NODEDIFF.341", "", "C:\\WORK"));
	EXPECT_EQ(Read("WORK/NODEDIFF.341"), "root file");
}

TEST_F(CopyTest, CopiesOfASourceThatCannotBeOpenedCreateNothing)
{
	testsupport::MakeHostDir(Host("WORK"));
	Write("IN/RO.341", "read-only");
	testsupport::SetHostReadOnly(Host("IN/RO.341"), true);

	EXPECT_FALSE(VerifiedCopy("MISSING.341", "C:\\IN", "C:\\WORK"));
	EXPECT_FALSE(Exists("WORK/MISSING.341"));
	EXPECT_FALSE(VerifiedCopy("RO.341", "C:\\IN", "C:\\WORK"));
	EXPECT_FALSE(Exists("WORK/RO.341"));

	EXPECT_FALSE(PlainCopy("C:\\IN\\MISSING.341", "C:\\WORK\\OUT.341"));
	EXPECT_FALSE(PlainCopy("C:\\IN\\RO.341", "C:\\WORK\\OUT.341"));
	EXPECT_FALSE(Exists("WORK/OUT.341"));
}

// A destination that names the source file itself would be truncated before it is read.
TEST_F(CopyTest, CopiesNeverOverwriteTheirOwnSource)
{
	const std::string bytes = RandomBytes(10000, 3);
	Write("IN/NODEDIFF.341", bytes);
	Write("IN/SUB/KEEP.TXT", "x");

	EXPECT_FALSE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\IN"));
	EXPECT_FALSE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "c:\\in\\"));
	EXPECT_FALSE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\IN\\SUB\\.."));
	EXPECT_FALSE(PlainCopy("C:\\IN\\NODEDIFF.341", "\\in\\nodediff.341"));
	ASSERT_EQ(dos::ChangeDirectory("\\IN"), dos::Error::None);
	EXPECT_FALSE(PlainCopy("C:\\IN\\NODEDIFF.341", "NODEDIFF.341"));
	EXPECT_EQ(Read("IN/NODEDIFF.341"), bytes);
}

TEST_F(CopyTest, PlainCopyToAnExactPath)
{
	const std::string bytes = RandomBytes(16384, 11);
	Write("WORK/NODELIST.341", bytes);
	Write("OUT/OLD.LST", "older and longer than nothing");
	EXPECT_TRUE(PlainCopy("C:\\WORK\\NODELIST.341", "C:\\OUT\\OLD.LST"));
	EXPECT_EQ(Read("OUT/OLD.LST"), bytes);
	// A destination without a directory lands in the current directory.
	ASSERT_EQ(dos::ChangeDirectory("\\OUT"), dos::Error::None);
	EXPECT_TRUE(PlainCopy("\\WORK\\NODELIST.341", "NODELIST.NEW"));
	EXPECT_EQ(Read("OUT/NODELIST.NEW"), bytes);
	Write("WORK/EMPTY", "");
	EXPECT_TRUE(PlainCopy("C:\\WORK\\EMPTY", "C:\\OUT\\EMPTY"));
	EXPECT_TRUE(Exists("OUT/EMPTY"));
	// A device takes the copy through the copy buffer, block by block.
	EXPECT_TRUE(PlainCopy("\\WORK\\NODELIST.341", "NUL"));
}

TEST_F(CopyTest, NoBufferMeansAnOrderlyFailure)
{
	Write("IN/NODEDIFF.341", "123456789");
	testsupport::MakeHostDir(Host("WORK"));

	rtl::HeapRefuseAll(true);
	EXPECT_EQ(FileCrc32("C:\\IN\\NODEDIFF.341").str(), "00000000");
	EXPECT_FALSE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\WORK"));
	EXPECT_FALSE(PlainCopy("C:\\IN\\NODEDIFF.341", "C:\\WORK\\NODEDIFF.341"));
	EXPECT_FALSE(Exists("WORK/NODEDIFF.341"));
	rtl::HeapRefuseAll(false);

	// VerifiedCopy takes the source's checksum buffer, the copy buffer, then the copy's
	// checksum buffer. Without either of the first two nothing is created.
	for (uint32_t n : {1u, 2u}) {
		rtl::HeapRefuseNth(n);
		EXPECT_FALSE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\WORK")) << n;
		EXPECT_FALSE(Exists("WORK/NODEDIFF.341")) << n;
		rtl::HeapRefuseNth(0);
	}
	// Without the third the copy exists but is unverified.
	rtl::HeapRefuseNth(3);
	EXPECT_FALSE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\WORK"));
	rtl::HeapRefuseNth(0);
	EXPECT_TRUE(VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\WORK"));
}

// The names a directory holds, so that a test can tell no temporary file stayed behind.
std::vector<std::string> HostNames(const std::string &host_dir)
{
	std::vector<std::string> names;
	if (DIR *d = ::opendir(host_dir.c_str())) {
		while (const dirent *e = ::readdir(d)) {
			if (e->d_name[0] != '.') {
				names.emplace_back(e->d_name);
			}
		}
		::closedir(d);
	}
	std::sort(names.begin(), names.end());
	return names;
}

// A full disk fails both copies and leaves the destination exactly as it was: the copy is
// written under a temporary name, which is removed.
TEST_F(CopyTest, AFullDiskLeavesTheDestinationAsItWas)
{
	const std::string bytes = RandomBytes(50000, 5);
	Write("IN/NODELIST.334", bytes);
	Write("OUT/NODELIST.334", "the good edition");
	Write("OUT/PLAIN", "the old plain copy");
	// One cap inside a write, one on a write boundary (the next write stores nothing).
	for (long limit : {20000L, 16384L}) {
		const testsupport::Ended verified = testsupport::RunInChild(
		    [] {
			    return VerifiedCopy("NODELIST.334", "C:\\IN", "C:\\OUT") ? 1
			                                                             : CopyError;
		    },
		    limit);
		EXPECT_EQ(verified.exit_code, 101) << limit << ": " << verified.out;
		EXPECT_EQ(Read("OUT/NODELIST.334"), "the good edition");

		const testsupport::Ended plain = testsupport::RunInChild(
		    [] {
			    return PlainCopy("C:\\IN\\NODELIST.334", "C:\\OUT\\PLAIN") ? 1
			                                                               : CopyError;
		    },
		    limit);
		EXPECT_EQ(plain.exit_code, 101) << limit << ": " << plain.out;
		EXPECT_EQ(Read("OUT/PLAIN"), "the old plain copy");
		EXPECT_EQ(HostNames(Host("OUT")),
		          (std::vector<std::string>{"NODELIST.334", "PLAIN"}));
	}
}

// A copy whose checksum never matches (here every read after the source's checksum comes
// back empty) is made three times and never takes the destination's name. The heap
// requests are the source's checksum buffer, the copy buffer and one checksum buffer per
// copy, so the next request after it is the sixth.
TEST_F(CopyTest, ACopyThatNeverVerifiesIsTriedThreeTimesAndNeverUsed)
{
	Write("IN/NODELIST.334", RandomBytes(30000, 9));
	Write("OUT/NODELIST.334", "the good edition");
	const testsupport::Ended r = testsupport::RunInChild([] {
		for (unsigned nth = 3; nth < 40; ++nth) {
			machine::FailCall(machine::Call::Read, nth, 0);
		}
		rtl::HeapRefuseNth(6);
		const bool copied = VerifiedCopy("NODELIST.334", "C:\\IN", "C:\\OUT");
		void *sixth = rtl::GetMem(1);
		return copied ? 1 : (sixth == nullptr ? 0 : 2);
	});
	EXPECT_EQ(r.exit_code, 0) << r.out;
	EXPECT_EQ(Read("OUT/NODELIST.334"), "the good edition");
	EXPECT_EQ(HostNames(Host("OUT")), std::vector<std::string>{"NODELIST.334"});
}

// A scratch copy (into the work directory) is written under its own name, with no
// temporary file; one that fails or never verifies is removed.
TEST_F(CopyTest, AScratchCopyIsWrittenInPlaceAndNothingOfAFailedOneStays)
{
	const std::string bytes = RandomBytes(30000, 11);
	Write("IN/NODEDIFF.Z41", bytes);
	testsupport::MakeHostDir(Host("WORK"));
	EXPECT_TRUE(VerifiedCopy("NODEDIFF.Z41", "C:\\IN", "C:\\WORK", CopyKeep::Scratch));
	EXPECT_EQ(Read("WORK/NODEDIFF.Z41"), bytes);
	EXPECT_EQ(HostNames(Host("WORK")), std::vector<std::string>{"NODEDIFF.Z41"});
	::unlink(Host("WORK/NODEDIFF.Z41").c_str());

	const testsupport::Ended full = testsupport::RunInChild(
	    [] {
		    return VerifiedCopy("NODEDIFF.Z41", "C:\\IN", "C:\\WORK", CopyKeep::Scratch)
		               ? 1
		               : CopyError;
	    },
	    16384L);
	EXPECT_EQ(full.exit_code, 101) << full.out;
	const testsupport::Ended unverified = testsupport::RunInChild([] {
		for (unsigned nth = 3; nth < 40; ++nth) {
			machine::FailCall(machine::Call::Read, nth, 0);
		}
		return VerifiedCopy("NODEDIFF.Z41", "C:\\IN", "C:\\WORK", CopyKeep::Scratch) ? 1
		                                                                             : 0;
	});
	EXPECT_EQ(unverified.exit_code, 0) << unverified.out;
	EXPECT_TRUE(HostNames(Host("WORK")).empty());
}

// A destination that cannot be created is a false result with the DOS error, never the
// end of the program.
TEST_F(CopyTest, ADestinationThatCannotBeCreatedFailsTheCopy)
{
	Write("IN/NODEDIFF.341", "data");
	Write("OUT/NODEDIFF.341", "read-only copy");
	testsupport::SetHostReadOnly(Host("OUT/NODEDIFF.341"), true);
	testsupport::MakeHostDir(Host("OUT/DIR"));
	struct Case {
		std::function<bool()> copy;
		uint16_t error;
	};
	const Case cases[] = {
	    {[] { return VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\NOWHERE"); }, 3},
	    {[] { return PlainCopy("C:\\IN\\NODEDIFF.341", "C:\\NOWHERE\\X"); }, 3},
	    {[] { return VerifiedCopy("NODEDIFF.341", "C:\\IN", "C:\\OUT"); }, 5},
	    {[] { return PlainCopy("C:\\IN\\NODEDIFF.341", "C:\\OUT\\DIR"); }, 5},
	};
	for (const Case &c : cases) {
		EXPECT_FALSE(c.copy()) << c.error;
		EXPECT_EQ(CopyError, c.error);
	}
	EXPECT_EQ(Read("OUT/NODEDIFF.341"), "read-only copy");
	EXPECT_EQ(HostNames(Host("OUT")), (std::vector<std::string>{"DIR", "NODEDIFF.341"}));
}

// A temporary swept away by another run (the automatic run's sweep), whose name that run
// then takes for a file of its own: the first writer's rename fails and leaves the other
// run's file where it is, never under the first writer's final name.
TEST_F(CopyTest, ATemporarySweptAndTakenAgainNeverTakesTheFinalName)
{
	Write("NL/NODELIST.015", "the edition of day 015");
	rtl::File first;
	String255 temp;
	ASSERT_EQ(CreateReplacement("C:\\NL\\NODELIST.015", first, temp), ReplaceStart::Started);
	rtl::Rewrite(first, 1);
	ASSERT_EQ(SweepReplacements("C:\\NL"), 1u);
	Write("NL/" + FileNameOf(temp).str(), "half of the other run's 022");
	EXPECT_TRUE(CloseReplacement(first));
	const String255 taken = temp;
	EXPECT_FALSE(RenameReplacement(temp, "C:\\NL\\NODELIST.015"));
	EXPECT_NE(rtl::TakeIoError(), 0);
	EXPECT_EQ(Read("NL/NODELIST.015"), "the edition of day 015");
	EXPECT_EQ(Read("NL/" + FileNameOf(taken).str()), "half of the other run's 022");
}

} // namespace

