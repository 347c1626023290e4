// Removing the scratch directory: every kind of file, nested directories, files that must
// stay, links that must not lead the removal outside, and paths too long to use whole.
#include "auto/remove_tree.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class RemoveTreeTest : public testsupport::TempDriveTest
{
protected:
	// A scratch directory as an archiver may leave it: ordinary, hidden and system files
	// and nested subdirectories with files of their own.
	void MakeTree(const std::string &top)
	{
		Write(top + "/NODEDIFF.A41", "diff");
		Write(top + "/HIDDEN.TXT", "h");
		Write(top + "/SYSTEM.SYS", "s");
		Write(top + "/BOTH.DAT", "hs");
		testsupport::SetHostDosAttrib(Host(top + "/HIDDEN.TXT"), dos::attr::Hidden);
		testsupport::SetHostDosAttrib(Host(top + "/SYSTEM.SYS"), dos::attr::System);
		testsupport::SetHostDosAttrib(Host(top + "/BOTH.DAT"),
		                              dos::attr::Hidden | dos::attr::System);
		Write(top + "/SUB/FILE.1", "1");
		Write(top + "/SUB/DEEPER/FILE.2", "2");
		Write(top + "/SUB/DEEPER/DEEPEST/FILE.3", "3");
		testsupport::MakeHostDir(Host(top + "/EMPTY"));
		Write(top + "/OTHER/HIDDEN.SUB", "x");
		testsupport::SetHostDosAttrib(Host(top + "/OTHER/HIDDEN.SUB"), dos::attr::Hidden);
	}
};

TEST_F(RemoveTreeTest, RemovesEverythingWithOrWithoutTrailingBackslash)
{
	for (const char *arg : {"C:\\FIDO\\!99", "C:\\FIDO\\!99\\", "\\FIDO\\!99", "FIDO\\!99"}) {
		MakeTree("FIDO/!99");
		RemoveDirTree(arg);
		EXPECT_FALSE(Exists("FIDO/!99")) << arg;
		EXPECT_TRUE(Exists("FIDO")) << arg;
		EXPECT_EQ(rtl::PendingIoError(), 0) << arg;
	}
}

// A subdirectory the next file is unpacked into is emptied and kept; a link in its place
// is left alone, as RemoveDirTree leaves it.
TEST_F(RemoveTreeTest, EmptyingKeepsTheDirectoryItself)
{
	MakeTree("!99/1");
	Write("!99/1/LOCKED.RO", "read-only");
	testsupport::SetHostReadOnly(Host("!99/1/LOCKED.RO"), true);
	EmptyDirTree("C:\\!99\\1");
	EXPECT_TRUE(std::filesystem::is_directory(Host("!99/1")));
	EXPECT_TRUE(std::filesystem::is_empty(Host("!99/1")));

	Write("OUTSIDE/PRECIOUS.DAT", "keep");
	ASSERT_EQ(::symlink(Host("OUTSIDE").c_str(), Host("!99/2").c_str()), 0);
	EmptyDirTree("C:\\!99\\2");
	EXPECT_EQ(Read("OUTSIDE/PRECIOUS.DAT"), "keep");
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

TEST_F(RemoveTreeTest, MissingDirectoryIsNoFailure)
{
	RemoveDirTree("C:\\FIDO\\!99");
	RemoveDirTree("Q:\\NOT\\MAPPED");
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

// An archive may bring read-only files along; left behind, they would take the work
// directory from every later run.
TEST_F(RemoveTreeTest, ReadOnlyFilesAndDirectoriesGoToo)
{
	MakeTree("!99");
	Write("!99/NODEDIFF.037", "read-only");
	Write("!99/SUB/DEEPER/LOCKED.RO", "read-only, hidden");
	testsupport::SetHostDosAttrib(Host("!99/SUB/DEEPER/LOCKED.RO"), dos::attr::Hidden);
	testsupport::SetHostReadOnly(Host("!99/NODEDIFF.037"), true);
	testsupport::SetHostReadOnly(Host("!99/SUB/DEEPER/LOCKED.RO"), true);
	ASSERT_EQ(::chmod(Host("!99/OTHER").c_str(), 0555), 0);
	RemoveDirTree("C:\\!99");
	EXPECT_FALSE(Exists("!99"));
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

TEST_F(RemoveTreeTest, LinksAreRemovedAndNeverFollowed)
{
	Write("OUTSIDE/PRECIOUS.DAT", "keep");
	Write("OUTSIDE/SUB/NESTED.DAT", "keep");
	Write("KEEP.TXT", "keep");
	MakeTree("!99");
	ASSERT_EQ(::symlink(Host("OUTSIDE").c_str(), Host("!99/LINKDIR").c_str()), 0);
	ASSERT_EQ(::symlink(Host("KEEP.TXT").c_str(), Host("!99/LINKFILE").c_str()), 0);
	ASSERT_EQ(::symlink(Host("OUTSIDE").c_str(), Host("!99/SUB/UP").c_str()), 0);
	ASSERT_EQ(::symlink("/nonexistent/target", Host("!99/DANGLING").c_str()), 0);
	RemoveDirTree("C:\\!99");
	EXPECT_FALSE(Exists("!99"));
	EXPECT_EQ(Read("OUTSIDE/PRECIOUS.DAT"), "keep");
	EXPECT_EQ(Read("OUTSIDE/SUB/NESTED.DAT"), "keep");
	EXPECT_EQ(Read("KEEP.TXT"), "keep");
}

// The directory named may itself have been replaced by a link, or by a file. DOS sees a
// link as a plain file, so neither is walked, and nothing the link leads to is touched.
TEST_F(RemoveTreeTest, ALinkOrFileInPlaceOfTheDirectoryIsNotWalked)
{
	Write("OUTSIDE/PRECIOUS.DAT", "keep");
	Write("OUTSIDE/SUB/NESTED.DAT", "keep");
	testsupport::MakeHostDir(Host("FIDO"));
	ASSERT_EQ(::symlink(Host("OUTSIDE").c_str(), Host("FIDO/!99").c_str()), 0);
	for (const char *arg : {"C:\\FIDO\\!99", "C:\\FIDO\\!99\\"}) {
		RemoveDirTree(arg);
		EXPECT_EQ(Read("OUTSIDE/PRECIOUS.DAT"), "keep") << arg;
		EXPECT_EQ(Read("OUTSIDE/SUB/NESTED.DAT"), "keep") << arg;
	}
	Write("WORK.DIR", "a file, not a directory");
	RemoveDirTree("C:\\WORK.DIR");
	EXPECT_EQ(Read("WORK.DIR"), "a file, not a directory");
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

TEST_F(RemoveTreeTest, RootsAreNeverEmptied)
{
	Write("KEEP.TXT", "keep");
	Write("DIR/KEEP.TXT", "keep");
	for (const char *arg : {"", "\\", "C:", "C:\\"}) {
		RemoveDirTree(arg);
		EXPECT_TRUE(Exists("KEEP.TXT")) << arg;
		EXPECT_TRUE(Exists("DIR/KEEP.TXT")) << arg;
	}
}

// Long paths are used whole, up to the 255 characters a text holds. A longer one is never
// cut, as a cut path could name another directory: what lies deeper than the DOS names
// reach goes by the host's names, and a directory whose own path does not fit is left
// alone.
TEST_F(RemoveTreeTest, LongPathsAreUsedWholeAndNeverCut)
{
	const std::string name(8, 'A');
	std::string dos_path = "C:";
	std::string host;
	for (int level = 1; level <= 12; ++level) { // 110 characters
		dos_path += "\\" + name;
		host += (host.empty() ? "" : "/") + name;
	}
	MakeTree(host);
	RemoveDirTree(String255(dos_path));
	EXPECT_FALSE(Exists(host));
	EXPECT_TRUE(Exists("AAAAAAAA/AAAAAAAA"));

	// 29 levels: below the 27th the search pattern would need more than 255 characters.
	for (int level = 13; level <= 29; ++level) {
		host += "/" + name;
	}
	Write(host + "/DEEP.TXT", "deep");
	Write("AAAAAAAA/AAAAAAAA/TOP.TXT", "x");
	RemoveDirTree("C:\\AAAAAAAA");
	EXPECT_FALSE(Exists("AAAAAAAA"));

	// The 28th level itself (254 characters) has no room for its search: left alone.
	Write(host + "/DEEP.TXT", "keep");
	std::string level28 = "C:";
	for (int level = 1; level <= 28; ++level) {
		level28 += "\\" + name;
	}
	RemoveDirTree(String255(level28));
	EXPECT_EQ(Read(host + "/DEEP.TXT"), "keep");
}

} // namespace
