#include "fileutil/files.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

using testsupport::SetHostDosAttrib;
using testsupport::SetHostReadOnly;

class FilesTest : public testsupport::TempDriveTest
{
protected:
	void TearDown() override
	{
		EXPECT_EQ(rtl::PendingIoError(), 0) << "an I/O error was left pending";
		TempDriveTest::TearDown();
	}
};

TEST_F(FilesTest, FileIsPresentFindsFilesOnly)
{
	Write("FIDO/NODEDIFF.341", "x");
	Write("FIDO/HIDDEN.DAT", "x");
	SetHostDosAttrib(Host("FIDO/HIDDEN.DAT"), dos::attr::Hidden);
	Write("FIDO/LOCKED.DAT", "x");
	SetHostReadOnly(Host("FIDO/LOCKED.DAT"), true);
	testsupport::MakeHostDir(Host("FIDO/SUB"));

	struct Case {
		const char *name;
		bool present;
	};
	const Case cases[] = {
	    {"C:\\FIDO\\NODEDIFF.341", true},
	    {"\\fido\\nodediff.341", true},
	    {"FIDO\\NODEDIFF.341", true},
	    {"C:\\FIDO\\NODEDIFF.*", true},
	    {"C:\\FIDO\\NODEDIFF.3?1", true},
	    {"C:\\FIDO\\NODELIST.*", false},
	    {"C:\\FIDO\\HIDDEN.DAT", true},
	    {"C:\\FIDO\\LOCKED.DAT", true},
	    {"C:\\FIDO\\MISSING.341", false},
	    {"C:\\NOWHERE\\NODEDIFF.341", false},
	    {"C:\\FIDO\\SUB", false}, // a directory never counts
	    {"C:\\FIDO", false},
	    {"", false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(FileIsPresent(c.name), c.present) << c.name;
		EXPECT_EQ(rtl::PendingIoError(), 0) << c.name;
	}
}

TEST_F(FilesTest, FileIsPresentDropsAnErrorPendingBefore)
{
	rtl::SetIoError(dos::Error::AccessDenied);
	EXPECT_FALSE(FileIsPresent("MISSING.TXT"));
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

TEST_F(FilesTest, DeleteMatchingKeepsReadOnlyFilesAndSubdirectories)
{
	for (const char *name : {"A.TXT", "B.DAT", "HID.TXT", "SYS.TXT", "RO.TXT"}) {
		Write(std::string("FIDO/!99/") + name, "data");
	}
	SetHostDosAttrib(Host("FIDO/!99/HID.TXT"), dos::attr::Hidden);
	SetHostDosAttrib(Host("FIDO/!99/SYS.TXT"), dos::attr::System | dos::attr::Hidden);
	SetHostReadOnly(Host("FIDO/!99/RO.TXT"), true);
	Write("FIDO/!99/SUB/INNER.TXT", "inner");
	Write("FIDO/OUTER.TXT", "outer");

	rtl::SetIoError(dos::Error::FileNotFound); // dropped first, not reported
	DeleteMatching("C:\\FIDO\\!99\\*.*");

	EXPECT_FALSE(Exists("FIDO/!99/A.TXT"));
	EXPECT_FALSE(Exists("FIDO/!99/B.DAT"));
	EXPECT_FALSE(Exists("FIDO/!99/HID.TXT"));
	EXPECT_FALSE(Exists("FIDO/!99/SYS.TXT"));
	EXPECT_TRUE(Exists("FIDO/!99/RO.TXT"));
	EXPECT_EQ(Read("FIDO/!99/SUB/INNER.TXT"), "inner");
	EXPECT_EQ(Read("FIDO/OUTER.TXT"), "outer");
}

TEST_F(FilesTest, DeleteMatchingPlainNameAndRelativePattern)
{
	Write("IN/NODEDIFF.341", "a");
	Write("IN/NODEDIFF.342", "b");
	Write("IN/NODELIST.341", "c");
	DeleteMatching("C:\\IN\\NODEDIFF.341");
	EXPECT_FALSE(Exists("IN/NODEDIFF.341"));
	EXPECT_TRUE(Exists("IN/NODEDIFF.342"));

	ASSERT_EQ(dos::ChangeDirectory("\\IN"), dos::Error::None);
	DeleteMatching("NODE*.*");
	EXPECT_FALSE(Exists("IN/NODEDIFF.342"));
	EXPECT_FALSE(Exists("IN/NODELIST.341"));

	DeleteMatching("C:\\NOWHERE\\*.*"); // nothing to do, nothing reported
	DeleteMatching("");
}

// A match found through a bare drive prefix is deleted on that drive, not in the current
// directory of the current drive, where a file of the same name may live.
TEST_F(FilesTest, DeleteMatchingWithDrivePrefixStaysOnThatDrive)
{
	Write("D/OLD.BAK", "on d");
	Write("OLD.BAK", "on c");
	platform::MapDrive('D', Host("D"));
	DeleteMatching("D:*.BAK");
	EXPECT_FALSE(Exists("D/OLD.BAK"));
	EXPECT_EQ(Read("OLD.BAK"), "on c");
}

// A match whose full path would not fit a text is left alone: cut short, the path would
// name another file ("NODELIST" for "NODELIST.334").
TEST_F(FilesTest, DeleteMatchingNeverDeletesThroughACutPath)
{
	std::string dos_dir = "C:\\DDDDDDDDD"; // one level of 9 characters
	std::string host_dir = "DDDDDDDDD/";
	for (int level = 0; level < 26; ++level) {
		dos_dir += "\\DDDDDDDD";
		host_dir += "DDDDDDDD/";
	}
	dos_dir += "\\";
	ASSERT_EQ(dos_dir.size(), 247u); // with NODELIST.334 the path is 259 characters long
	Write(host_dir + "NODELIST.334", "the edition");
	Write(host_dir + "NODELIST", "another file");
	DeleteMatching(String255(dos_dir + "*.334"));
	EXPECT_EQ(Read(host_dir + "NODELIST"), "another file");
	EXPECT_TRUE(Exists(host_dir + "NODELIST.334"));
}

TEST_F(FilesTest, MakeDirChainMakesEveryLevel)
{
	struct Case {
		const char *path;
		const char *host_dir; // must exist afterwards
	};
	const Case cases[] = {
	    {"C:\\FIDO\\IN\\", "FIDO/IN"},
	    {"\\FIDO\\NL", "FIDO/NL"},
	    {"NL\\NEW\\DEEP", "NL/NEW/DEEP"},
	    // A "." belongs to the directory name, as DOS directories may have extensions.
	    {"C:\\FIDO.NET\\IN.BOX\\A", "FIDO.NET/IN.BOX/A"},
	    {"OUT.DIR", "OUT.DIR"},
	    {"C:\\FIDO\\IN", "FIDO/IN"}, // every level exists: nothing to do
	};
	for (const Case &c : cases) {
		MakeDirChain(c.path);
		EXPECT_TRUE(std::filesystem::is_directory(Host(c.host_dir))) << c.path;
		EXPECT_EQ(rtl::PendingIoError(), 0) << c.path;
	}
}

TEST_F(FilesTest, MakeDirChainPassesOverLevelsItCannotMake)
{
	Write("FILE.TXT", "a file, not a directory");
	MakeDirChain("C:\\FILE.TXT\\SUB");
	EXPECT_EQ(Read("FILE.TXT"), "a file, not a directory");
	EXPECT_FALSE(Exists("FILE.TXT/SUB"));

	MakeDirChain("");
	MakeDirChain("\\");
	MakeDirChain("Q:\\NOT\\MAPPED");
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

// Levels beyond what a directory service takes are refused, never made under a cut name.
TEST_F(FilesTest, MakeDirChainMakesEveryLevelOfAPathLongerThanDosTakes)
{
	// DOS takes directory paths of 127 characters; longer ones are supported here, never
	// cut, so no level is made under a cut name.
	std::string path = "C:";
	for (int level = 0; level < 15; ++level) {
		path += "\\LEVEL" + std::to_string(level % 10) + "XX";
	}
	ASSERT_GT(path.size(), 127u);
	MakeDirChain(String255(path));
	std::string host = Host("");
	for (int level = 0; level < 15; ++level) {
		host += "/LEVEL" + std::to_string(level % 10) + "XX";
		ASSERT_TRUE(std::filesystem::is_directory(host)) << host;
		std::size_t entries = 0;
		for ([[maybe_unused]] const auto &entry :
		     std::filesystem::directory_iterator(host)) {
			++entries;
		}
		EXPECT_EQ(entries, level < 14 ? 1u : 0u) << host;
	}
}

} // namespace
