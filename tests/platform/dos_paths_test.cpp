// Resolution of DOS paths to host paths, drives, current directories and the crossing
// back from host paths.
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/support/temp_drive.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using testsupport::MakeHostDir;
using testsupport::TempDriveTest;

// Checks how DOS paths become host paths, how host paths are turned back, and how drives and
// current directories behave, on a temporary tree that serves as drive C:. Tests create host
// entries first, then call the DOS functions and compare the result with the host spelling. The
// drive map, the current drive, the critical handler and the host's working directory are shared
// by the whole process, so a test that installs a handler puts the default one back. The two small
// helpers here serve to compare the host's working directory with the one expected.
std::string HostCwd()
{
	char buf[PATH_MAX];
	return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Resolves links on both sides of a comparison, because getcwd reports the directory without links
// while the temporary path may contain some. A path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string &p)
{
	char buf[PATH_MAX];
	return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

class PathTest : public TempDriveTest
{
};

TEST_F(PathTest, ResolvesComponentByComponent)
{
	Write("Fido/NodeList.334", "x");
	Write("fido/exact.txt", "y"); // a second directory differing only in case
	Write("FIDO/SUB/a.txt", "z");
	struct Case {
		const char *dos;
		dos::Error error;
		const char *host; // relative to the root; nullptr: not checked
	};
	// A missing last component is no error, so a new name can be resolved before it is created. A
	// missing directory, or a file used as one, gives PathNotFound. ".." may not climb above the
	// root: in FIDO\..\..\X the first ".." reaches the root and the second fails.
	const Case cases[] = {
	    {"C:\\FIDO\\SUB\\A.TXT", dos::Error::None, "FIDO/SUB/a.txt"},
	    {"C:/FIDO/SUB/a.txt", dos::Error::None, "FIDO/SUB/a.txt"},
	    {"\\FIDO\\.\\SUB\\..\\SUB\\A.TXT", dos::Error::None, "FIDO/SUB/a.txt"},
	    {"fido\\exact.txt", dos::Error::None, "fido/exact.txt"}, // exact spelling first
	    {"Fido\\NodeList.334", dos::Error::None, "Fido/NodeList.334"},
	    {"FIDO\\SUB\\NEW.TXT", dos::Error::None, "FIDO/SUB/NEW.TXT"}, // spelling kept
	    // A name ending in "." is the name without it, as the search sees it.
	    {"FIDO.\\SUB.\\A.TXT", dos::Error::None, "FIDO/SUB/a.txt"},
	    {"FIDO\\SUB\\NEW.", dos::Error::None, "FIDO/SUB/NEW"},
	    {"C:\\..", dos::Error::PathNotFound, nullptr},
	    {"FIDO\\..\\..\\X", dos::Error::PathNotFound, nullptr},
	    {"C:\\NOPE\\X.TXT", dos::Error::PathNotFound, nullptr},
	    {"C:\\FIDO\\SUB\\A.TXT\\X", dos::Error::PathNotFound, nullptr},
	    {"Q:\\X", dos::Error::InvalidDrive, nullptr},
	    {"1:\\X", dos::Error::InvalidDrive, nullptr},
	    {"C:\\", dos::Error::None, ""},
	};
	for (const Case &c : cases) {
		const auto r = dos::HostPathOf(c.dos);
		EXPECT_EQ(r.error, c.error) << c.dos;
		if (c.host && r.ok()) {
			EXPECT_EQ(r.value, Host(c.host)) << c.dos;
		}
	}
}

TEST_F(PathTest, CaseInsensitiveMatchFindsTheHostSpelling)
{
	// Neither FIDO nor NODELIST.334 exists in that exact spelling, so both components must be
	// found by ignoring case.
	Write("Fido/NodeList.334", "x");
	const auto r = dos::HostPathOf("C:\\FIDO\\NODELIST.334");
	ASSERT_TRUE(r.ok());
	EXPECT_EQ(r.value, Host("Fido/NodeList.334"));
}

TEST_F(PathTest, OverlongPathsAreRefusedNotCut)
{
	// The drive prefix is 3 characters, so this path has 3 + 252 = 255 and is accepted; one more
	// character is refused.
	const std::string ok = "C:\\" + std::string(252, 'A');
	EXPECT_EQ(dos::HostPathOf(ok).error, dos::Error::None);
	EXPECT_EQ(dos::HostPathOf(ok + "B").error, dos::Error::PathNotFound);
}

// DOS services take ASCIIZ paths: a NUL byte ends the path. Found by fuzzing: ".." and a
// NUL at a root was matched as a name of its own and then read by the host as "..", the
// directory above the drive's root.
TEST_F(PathTest, NulByteEndsThePath)
{
	using namespace std::string_literals;
	Write("FIDO/NODELIST.334", "x");
	// The s suffix keeps the NUL inside the string. A plain literal would end there on conversion,
	// and the test would not reach the case.
	const auto at_root = dos::HostPathOf("..\0"s);
	EXPECT_EQ(at_root.error, dos::Error::PathNotFound);
	const auto in_dir = dos::HostPathOf("C:\\FIDO\\NODELIST.334\0\\..\\..\\X"s);
	ASSERT_TRUE(in_dir.ok());
	EXPECT_EQ(in_dir.value, Host("FIDO/NODELIST.334"));
	// The search is for "..", which a root does not have, not for what lies above the root.
	dos::SearchRecord record;
	EXPECT_EQ(dos::FindFirst("C:\\..\0\\*.*"s, dos::AnyEntryMask, record),
	          dos::Error::NoMoreFiles);
}

TEST_F(PathTest, EachDriveKeepsItsCurrentDirectory)
{
	const std::string other = testsupport::MakeTempDir("d");
	testsupport::MakeHostDir(other + "/work/deep");
	MakeHostDir(Host("fido/in"));
	platform::MapDrive('D', other);

	EXPECT_EQ(dos::ChangeDirectory("fido\\in"), dos::Error::None);
	// Naming a drive changes that drive's directory but does not make it current, as the next line
	// shows.
	EXPECT_EQ(dos::ChangeDirectory("D:\\work\\deep"), dos::Error::None);
	EXPECT_EQ(dos::GetCurrentDrive(), 2);
	// Two numberings meet here: GetCurrentDrive counts from 0, so C: is 2, while
	// GetCurrentDirectory counts from 1 and takes 0 for the current drive, so C: is 3 and D: is 4.
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "FIDO\\IN");
	EXPECT_EQ(dos::GetCurrentDirectory(3).value, "FIDO\\IN");
	EXPECT_EQ(dos::GetCurrentDirectory(4).value, "WORK\\DEEP");
	// Only the current drive's changes move the host.
	EXPECT_EQ(RealPath(HostCwd()), RealPath(Host("fido/in")));

	// Relative paths resolve against the drive's own directory.
	testsupport::WriteHostFile(other + "/work/deep/f.txt", "1");
	EXPECT_EQ(dos::HostPathOf("D:F.TXT").value, other + "/work/deep/f.txt");
	EXPECT_EQ(dos::HostPathOf("D:..\\X").value, other + "/work/X");

	// Switching drives moves the host to the directory D: was given earlier, while C: was still
	// current.
	EXPECT_EQ(dos::SetCurrentDrive(3), dos::Error::None);
	EXPECT_EQ(RealPath(HostCwd()), RealPath(other + "/work/deep"));
	EXPECT_EQ(dos::ChangeDirectory(".."), dos::Error::None);
	EXPECT_EQ(RealPath(HostCwd()), RealPath(other + "/work"));
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "WORK");

	EXPECT_EQ(dos::SetCurrentDrive(16), dos::Error::InvalidDrive);
	// The refused switch leaves D: current.
	EXPECT_EQ(dos::GetCurrentDrive(), 3);
	EXPECT_EQ(dos::GetCurrentDirectory(17).error, dos::Error::InvalidDrive);
	// Going back to C: takes the host's working directory out of the tree that is about to be
	// removed.
	dos::SetCurrentDrive(2);
	testsupport::RemoveHostTree(other);
}

TEST_F(PathTest, CurrentDirectoryShowsShortNamesUpperAndOthersByTheirAliases)
{
	MakeHostDir(Host("Fido/Long Name Dir"));
	ASSERT_EQ(dos::ChangeDirectory("\\fido\\long name dir"), dos::Error::None);
	// The alias drops the spaces, keeps the first six letters in upper case and adds a number:
	// Long Name Dir gives LONGNA~1. Either spelling can be used to enter the directory.
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "FIDO\\LONGNA~1");
	ASSERT_EQ(dos::ChangeDirectory("\\"), dos::Error::None);
	ASSERT_EQ(dos::ChangeDirectory("\\FIDO\\LONGNA~1"), dos::Error::None);
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "FIDO\\LONGNA~1");
	ASSERT_EQ(dos::ChangeDirectory("\\"), dos::Error::None);
	// The root is reported as an empty string, without a backslash.
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "");
}

TEST_F(PathTest, ChangeDirectoryRefusesWhatIsNoDirectory)
{
	Write("FILE.TXT", "x");
	EXPECT_EQ(dos::ChangeDirectory("NOPE"), dos::Error::PathNotFound);
	EXPECT_EQ(dos::ChangeDirectory("FILE.TXT"), dos::Error::PathNotFound);
	// An empty path is an error; it does not stand for the current directory.
	EXPECT_EQ(dos::ChangeDirectory(""), dos::Error::PathNotFound);
	EXPECT_EQ(dos::ChangeDirectory("Q:\\"), dos::Error::InvalidDrive);
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "");
}

// These live outside the handler because it is installed as a plain function and cannot carry
// state of its own.
int handler_calls = 0;
dos::CriticalCode handler_code{};
uint8_t handler_drive = 0;
dos::CriticalAction handler_answer = dos::CriticalAction::Fail;

// Records the call and returns whatever answer the test has set beforehand, so one function serves
// every row of the table.
dos::CriticalAction RecordingHandler(dos::CriticalCode code, uint8_t drive)
{
	++handler_calls;
	handler_code = code;
	handler_drive = drive;
	return handler_answer;
}

TEST_F(PathTest, DriveWithoutItsRootIsNotReady)
{
	platform::MapDrive('E', Host("missing"));
	EXPECT_TRUE(dos::DriveIsMapped(4));
	// The stored state answers without touching the drive.
	EXPECT_EQ(dos::GetCurrentDirectory(5).error, dos::Error::None);
	// The program's own handler fails the operation with 150 + 2.
	EXPECT_EQ(dos::GetAttributes("E:\\X").error, static_cast<dos::Error>(152));
	EXPECT_EQ(dos::Open("E:\\X", 0).error, static_cast<dos::Error>(152));
	EXPECT_EQ(dos::GetAttributes("E:\\SUB\\X").error, static_cast<dos::Error>(152));
	// On a ready drive this path gives PathNotFound; here the missing root is noticed first.
	EXPECT_EQ(dos::GetAttributes("E:\\..").error, static_cast<dos::Error>(152));

	struct Answer {
		dos::CriticalAction action;
		dos::Error error;
		int calls;
	};
	// Retry is bounded: a handler that keeps answering it is asked four times in all, then the
	// operation fails as with Fail. Ignore ends with an error of its own instead of 152.
	const Answer answers[] = {
	    {dos::CriticalAction::Fail, static_cast<dos::Error>(152), 1},
	    {dos::CriticalAction::Abort, static_cast<dos::Error>(152), 1},
	    {dos::CriticalAction::Ignore, dos::Error::FailOnInt24, 1},
	    {dos::CriticalAction::Retry, static_cast<dos::Error>(152), 4},
	};
	for (const Answer &a : answers) {
		handler_calls = 0;
		handler_answer = a.action;
		dos::SetCriticalHandler(&RecordingHandler);
		EXPECT_EQ(dos::ChangeDirectory("E:\\"), a.error);
		EXPECT_EQ(handler_calls, a.calls);
		EXPECT_EQ(handler_code, dos::CriticalCode::DriveNotReady);
		EXPECT_EQ(handler_drive, 4);
	}
	EXPECT_EQ(dos::GetCriticalHandler(), &RecordingHandler);
	dos::SetCriticalHandler(&dos::DefaultCriticalHandler);
}

TEST_F(PathTest, RetryThatSucceedsCompletesTheOperation)
{
	// Only the parent is made, so E: has no root until the handler creates it.
	MakeHostDir(Host("later"));
	platform::MapDrive('E', Host("later/root"));
	// Static, so that the lambda can use it without a capture; only a lambda without captures
	// converts to a plain function pointer.
	static std::string to_make;
	to_make = Host("later/root");
	dos::SetCriticalHandler([](dos::CriticalCode, uint8_t) {
		::mkdir(to_make.c_str(), 0777); // the operator puts the disk in
		return dos::CriticalAction::Retry;
	});
	EXPECT_EQ(dos::MakeDirectory("E:\\NEW"), dos::Error::None);
	EXPECT_TRUE(Exists("later/root/NEW"));
	dos::SetCriticalHandler(&dos::DefaultCriticalHandler);
}

TEST_F(PathTest, DosPathOfUsesTheLongestMappedRoot)
{
	MakeHostDir(Host("fido/Nodelist Files"));
	// The root of F: lies inside that of C:, so both drives could name these paths and the deeper
	// root must win.
	platform::MapDrive('F', Host("fido"));
	EXPECT_EQ(dos::DosPathOf(Host("fido/Nodelist Files/x.txt")).value, "F:\\NODELI~1\\X.TXT");
	EXPECT_EQ(dos::DosPathOf(Host("fido")).value, "F:\\");
	EXPECT_EQ(dos::DosPathOf(Host("fidonet/a")).value, "C:\\FIDONET\\A"); // whole components
	// The ".." is folded although no directory "other" was made.
	EXPECT_EQ(dos::DosPathOf(Host("other/../fido/a")).value, "F:\\A");
	platform::MapDrive('C', {});
	EXPECT_EQ(dos::DosPathOf("/").error, dos::Error::PathNotFound);
	platform::MapDrive('C', root_);
}

TEST_F(PathTest, SameFileSeesThroughSpellingsAndLinks)
{
	Write("Fido/NODELIST.334", "x");
	Write("other.txt", "y");
	ASSERT_EQ(::symlink(Host("Fido/NODELIST.334").c_str(), Host("LINK.334").c_str()), 0);
	EXPECT_TRUE(dos::SameFile("C:\\FIDO\\NODELIST.334", "fido/nodelist.334"));
	EXPECT_TRUE(dos::SameFile("\\LINK.334", "C:\\Fido\\NODELIST.334"));
	EXPECT_FALSE(dos::SameFile("\\OTHER.TXT", "C:\\Fido\\NODELIST.334"));
	// Equal spelling is not enough: a file that does not exist is not the same as itself.
	EXPECT_FALSE(dos::SameFile("\\MISSING", "\\MISSING"));
}

TEST_F(PathTest, SetCurrentFromHostTakesTheLongestPrefix)
{
	MakeHostDir(Host("a/b/c"));
	platform::MapDrive('D', Host("a"));
	platform::MapDrive('E', Host("a/b"));
	// All three roots contain this path. E: has the longest, which leaves C as its current
	// directory.
	ASSERT_TRUE(platform::SetCurrentFromHost(Host("a/b/c")));
	EXPECT_EQ(dos::GetCurrentDrive(), 4);
	EXPECT_EQ(dos::GetCurrentDirectory(0).value, "C");
	// a/bc is not inside a/b, so D: takes it, and the call succeeds although that directory was
	// not made.
	ASSERT_TRUE(platform::SetCurrentFromHost(Host("a/bc"))); // whole components only
	EXPECT_EQ(dos::GetCurrentDrive(), 3);
	EXPECT_FALSE(platform::SetCurrentFromHost("/"));
}

} // namespace
