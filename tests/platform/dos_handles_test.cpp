// Handles: open modes, create with attributes, read-only enforcement, devices, full
// disks, deletion of links, duplication.
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_drive.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

using testsupport::MakeHostDir;
using testsupport::TempDriveTest;

// Exercises DOS handle calls against real files in a temporary host directory that serves as drive
// C. The usual path is to prepare files on the host, go through the dos:: calls by handle, then
// check both the returned error or count and what the host now holds. Unqualified Read, Write and
// Exists are fixture helpers that reach the host directly, while dos::Read and dos::Write go
// through an open handle. Handles come from one table of fixed size, so tests close what they
// open.
class HandleTest : public TempDriveTest
{
protected:
	// Writes bytes through a new file and closes it.
	void CreateWith(const char *dos_path, std::string_view bytes, uint8_t attributes = 0)
	{
		// The ASSERT leaves only this helper when creation fails; the calling test goes on to its
		// next statement.
		const auto h = dos::Create(dos_path, attributes);
		ASSERT_TRUE(h.ok()) << dos_path;
		// A short count would mean bytes were lost even without an error, so the count is
		// compared, not just the status.
		EXPECT_EQ(
		    dos::Write(h.value, bytes.data(), static_cast<uint32_t>(bytes.size())).value,
		    bytes.size());
		EXPECT_EQ(dos::Close(h.value), dos::Error::None);
	}
	mode_t ModeOf(std::string_view relative)
	{
		// Zeroed first, so a failed stat yields mode 0. The mask in the return drops the file-type
		// bits and keeps the permissions.
		struct stat st {
		};
		::stat(Host(relative).c_str(), &st);
		return st.st_mode & 07777;
	}
};

TEST_F(HandleTest, CreateWriteSeekRead)
{
	CreateWith("C:\\NEW.TXT", "hello world");
	EXPECT_EQ(Read("NEW.TXT"), "hello world"); // the spelling given
	// The lower-case name has to find the upper-case host file, and the extra 0x40 bit must not
	// disturb the access mode: the handle both reads and writes below.
	const auto h = dos::Open("new.txt", dos::open_mode::ReadWrite | 0x40);
	ASSERT_TRUE(h.ok());
	// The file has 11 bytes, so five back from the end is offset 6, the "w" of "world".
	EXPECT_EQ(dos::Seek(h.value, -5, dos::SeekFrom::End).value, 6u);
	char buf[16] = {};
	EXPECT_EQ(dos::Read(h.value, buf, sizeof buf).value, 5u);
	EXPECT_STREQ(buf, "world");
	// The read above stopped at the end of the file; reading there gives a count of zero.
	EXPECT_EQ(dos::Read(h.value, buf, sizeof buf).value, 0u);
	// A write of no bytes sets the end of the file.
	EXPECT_EQ(dos::Seek(h.value, 5, dos::SeekFrom::Start).value, 5u);
	EXPECT_TRUE(dos::Write(h.value, buf, 0).ok());
	dos::Close(h.value);
	EXPECT_EQ(Read("NEW.TXT"), "hello");
	// Nothing was opened since the first close, so the number is still free and a second close has
	// to be refused.
	EXPECT_EQ(dos::Close(h.value), dos::Error::InvalidHandle);
}

TEST_F(HandleTest, OpenRefusals)
{
	Write("FILE.TXT", "x");
	MakeHostDir(Host("DIR"));
	struct Case {
		const char *path;
		uint8_t mode;
		dos::Error error;
	};
	// Each row fails for one reason: a missing last component differs from a missing directory
	// before it, and access mode 3 is tried on a file that exists so that only the mode can be at
	// fault.
	const Case cases[] = {
	    {"MISSING.TXT", 0, dos::Error::FileNotFound},
	    {"NODIR\\FILE.TXT", 0, dos::Error::PathNotFound},
	    {"DIR", 0, dos::Error::AccessDenied},
	    {"FILE.TXT", 3, dos::Error::InvalidAccessCode},
	    {"Q:FILE.TXT", 0, dos::Error::InvalidDrive},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(dos::Open(c.path, c.mode).error, c.error) << c.path;
	}
	// The host file itself is writable; the refusal below comes from the mode the handle was
	// opened with.
	const auto r = dos::Open("FILE.TXT", dos::open_mode::Read);
	ASSERT_TRUE(r.ok());
	char b = 0;
	EXPECT_EQ(dos::Write(r.value, &b, 1).error, dos::Error::AccessDenied);
	dos::Close(r.value);
	EXPECT_EQ(dos::Read(30, &b, 1).error, dos::Error::InvalidHandle);
}

TEST_F(HandleTest, ReadOnlyIsEnforcedEvenForRoot)
{
	Write("RO.TXT", "keep");
	// Root passes the host's permission checks, so the DOS layer has to look at the mode itself
	// before it opens, creates or deletes.
	testsupport::SetHostReadOnly(Host("RO.TXT"), true);
	EXPECT_EQ(dos::Open("RO.TXT", dos::open_mode::Write).error, dos::Error::AccessDenied);
	EXPECT_EQ(dos::Open("RO.TXT", dos::open_mode::ReadWrite).error, dos::Error::AccessDenied);
	// Create would empty an existing file, so it must refuse before touching it; the content check
	// below proves that it did.
	EXPECT_EQ(dos::Create("RO.TXT", 0).error, dos::Error::AccessDenied);
	EXPECT_EQ(dos::Delete("RO.TXT"), dos::Error::AccessDenied);
	EXPECT_EQ(Read("RO.TXT"), "keep");
	const auto r = dos::Open("RO.TXT", dos::open_mode::Read);
	EXPECT_TRUE(r.ok());
	dos::Close(r.value);
	EXPECT_EQ(dos::GetAttributes("RO.TXT").value, dos::attr::ReadOnly | dos::attr::Archive);
	// Clearing the attributes lifts the protection, and the same Delete that failed above now
	// succeeds.
	EXPECT_EQ(dos::SetAttributes("RO.TXT", 0), dos::Error::None);
	EXPECT_EQ(dos::Delete("RO.TXT"), dos::Error::None);
}

TEST_F(HandleTest, CreateGivesTheAttributesAsked)
{
	// The byte is still written although the file is created read-only: the attribute binds later
	// opens, not the handle that created the file.
	CreateWith("RO.TXT", "a", dos::attr::ReadOnly);
	EXPECT_EQ(ModeOf("RO.TXT") & 0222, 0u);
	EXPECT_EQ(dos::GetAttributes("RO.TXT").value, dos::attr::ReadOnly | dos::attr::Archive);

	CreateWith("HID.TXT", "a", dos::attr::Hidden | dos::attr::System);
	char text[16] = {};
	// Not every host file system stores user attributes. The read-only checks above have already
	// run by then; only the rest is skipped.
	if (::getxattr(Host("HID.TXT").c_str(), "user.DOSATTRIB", text, sizeof text) < 0) {
		GTEST_SKIP() << "no extended attributes here";
	}
	// Hidden is 2 and System is 4, stored together as the text 0x06. Archive is not in that text,
	// yet GetAttributes reports it below.
	EXPECT_STREQ(text, "0x06");
	EXPECT_EQ(dos::GetAttributes("HID.TXT").value,
	          dos::attr::Hidden | dos::attr::System | dos::attr::Archive);
	// Creating over it again with no attributes clears them.
	CreateWith("HID.TXT", "b", 0);
	EXPECT_EQ(dos::GetAttributes("HID.TXT").value, dos::attr::Archive);
	EXPECT_EQ(dos::SetAttributes("HID.TXT", dos::attr::Hidden), dos::Error::None);
	EXPECT_EQ(dos::GetAttributes("HID.TXT").value, dos::attr::Hidden | dos::attr::Archive);
	// Directory is not an attribute that can be given to a file.
	EXPECT_EQ(dos::SetAttributes("HID.TXT", dos::attr::Directory), dos::Error::AccessDenied);
}

TEST_F(HandleTest, AttributesOfRootsDirectoriesAndMissingNames)
{
	MakeHostDir(Host("DIR"));
	EXPECT_EQ(dos::GetAttributes("C:\\").value, dos::attr::Directory);
	EXPECT_EQ(dos::GetAttributes("C:\\DIR").value, dos::attr::Directory);
	// Only the last component is missing here; in the next line its parent is missing too, which
	// is a path error instead.
	EXPECT_EQ(dos::GetAttributes("C:\\NONE").error, dos::Error::FileNotFound);
	EXPECT_EQ(dos::GetAttributes("C:\\NONE\\X").error, dos::Error::PathNotFound);
}

TEST_F(HandleTest, DevicesInAnyDirectoryAndCase)
{
	// A device name wins before the directory is looked up, so NOWHERE need not exist, and an
	// extension after NUL is ignored.
	for (const char *name : {"NUL", "nul.txt", "C:\\NOWHERE\\NUL.XYZ", "\\Nul"}) {
		const auto h = dos::Open(name, dos::open_mode::ReadWrite);
		ASSERT_TRUE(h.ok()) << name;
		// NUL accepts every byte offered and reads as an empty file.
		EXPECT_EQ(dos::Write(h.value, "abc", 3).value, 3u);
		char b;
		EXPECT_EQ(dos::Read(h.value, &b, 1).value, 0u);
		dos::Close(h.value);
	}
	// Creating a device name opens the device and must leave no file of that name on the host.
	const auto created = dos::Create("NUL.TXT", 0);
	ASSERT_TRUE(created.ok());
	dos::Close(created.value);
	EXPECT_FALSE(Exists("NUL.TXT"));
	EXPECT_EQ(dos::Delete("NUL"), dos::Error::AccessDenied);

	std::string shown;
	// Console output is appended to shown, which lets the test see what a write to the CON handle
	// sends there.
	crt::BindOutput([&](std::string_view bytes) { shown.append(bytes); }, false, false);
	const auto con = dos::Open("CON", dos::open_mode::Write);
	ASSERT_TRUE(con.ok());
	EXPECT_EQ(dos::Write(con.value, "to the console", 14).value, 14u);
	dos::Close(con.value);
	crt::WriteLn();
	// Searched for rather than compared whole, since the line end written above may be in shown as
	// well.
	EXPECT_NE(shown.find("to the console"), std::string::npos);
}

TEST_F(HandleTest, TableHoldsTwentyHandles)
{
	Write("F.TXT", "x");
	std::vector<uint16_t> opened;
	// Opens the same file over and over until the table is full; each open takes an entry of its
	// own.
	for (;;) {
		const auto h = dos::Open("F.TXT", 0);
		if (!h.ok()) {
			EXPECT_EQ(h.error, dos::Error::TooManyOpenFiles);
			break;
		}
		opened.push_back(h.value);
	}
	// Entries 0 to 4 are taken before the program opens anything, so the first handle given out is
	// 5 and five fewer than HandleCount can be opened.
	EXPECT_EQ(opened.size(), static_cast<std::size_t>(dos::HandleCount - 5));
	EXPECT_EQ(opened.front(), 5);
	// Every host descriptor is closed on exec.
	for (uint16_t h : opened) {
		// Without this flag a child program would inherit the descriptors and keep the files open.
		EXPECT_TRUE(::fcntl(dos::HostDescriptor(h), F_GETFD) & FD_CLOEXEC);
	}
	// Handle 5 is open and valid, so the error can only come from the lack of a free entry for the
	// copy.
	EXPECT_EQ(dos::DuplicateHandle(5).error, dos::Error::TooManyOpenFiles);
	for (uint16_t h : opened) {
		dos::Close(h);
	}
}

TEST_F(HandleTest, DuplicatesShareThePosition)
{
	Write("F.TXT", "abcdef");
	const auto h = dos::Open("F.TXT", 0);
	ASSERT_TRUE(h.ok());
	const auto d = dos::DuplicateHandle(h.value);
	ASSERT_TRUE(d.ok());
	// Two bytes are read at a time; the third stays zero and ends the string for the comparison
	// below.
	char b[3] = {};
	dos::Read(h.value, b, 2);
	// Two bytes were read through h, and d reports offset 2: both handles stand on one position.
	EXPECT_EQ(dos::Seek(d.value, 0, dos::SeekFrom::Current).value, 2u);
	// Handle 4 is already in the table, so this replaces what it referred to. The next read
	// through it continues at offset 2 and gives "cd".
	EXPECT_EQ(dos::ForceDuplicateHandle(h.value, 4), dos::Error::None);
	dos::Read(4, b, 2);
	EXPECT_STREQ(b, "cd");
	EXPECT_EQ(dos::ForceDuplicateHandle(19, 4), dos::Error::InvalidHandle);
	dos::Close(d.value);
	dos::Close(h.value);
}

TEST_F(HandleTest, FullDiskStoresFewerBytesWithoutError)
{
	struct rlimit old {
	};
	::getrlimit(RLIMIT_FSIZE, &old);
	// Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
	// the host write fail with an error instead.
	auto previous = std::signal(SIGXFSZ, SIG_IGN);
	struct rlimit lim = old;
	// A file size limit of 10 bytes stands in for a full disk. It holds for the whole process, so
	// it is lifted again before the results are checked.
	lim.rlim_cur = 10;
	ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
	const auto h = dos::Create("BIG.TXT", 0);
	ASSERT_TRUE(h.ok());
	// Of the 16 bytes, 10 fit. The second write starts at the limit and stores none, yet both
	// report success: DOS shows a full disk by the count alone.
	const auto first = dos::Write(h.value, "0123456789abcdef", 16);
	const auto second = dos::Write(h.value, "x", 1);
	::setrlimit(RLIMIT_FSIZE, &old);
	std::signal(SIGXFSZ, previous);
	dos::Close(h.value);
	EXPECT_TRUE(first.ok());
	EXPECT_EQ(first.value, 10u);
	EXPECT_TRUE(second.ok());
	EXPECT_EQ(second.value, 0u);
}

TEST_F(HandleTest, DeleteRemovesALinkNotItsTarget)
{
	Write("outside/TARGET.TXT", "precious");
	// A read-only target tells the two apart: Delete has to judge the link, not the file it points
	// to.
	testsupport::SetHostReadOnly(Host("outside/TARGET.TXT"), true);
	MakeHostDir(Host("work"));
	ASSERT_EQ(::symlink(Host("outside/TARGET.TXT").c_str(), Host("work/LINK.TXT").c_str()), 0);
	char b[8] = {};
	const auto h = dos::Open("WORK\\LINK.TXT", 0); // opening follows the link
	ASSERT_TRUE(h.ok());
	EXPECT_EQ(dos::Read(h.value, b, 4).value, 4u);
	dos::Close(h.value);
	// Reports success on the link without passing the change on; the write bit of the target stays
	// off.
	EXPECT_EQ(dos::SetAttributes("WORK\\LINK.TXT", 0), dos::Error::None);
	EXPECT_EQ(ModeOf("outside/TARGET.TXT") & 0200, 0u); // the target keeps its mode
	EXPECT_EQ(dos::Delete("WORK\\LINK.TXT"), dos::Error::None);
	EXPECT_FALSE(Exists("work/LINK.TXT"));
	EXPECT_EQ(Read("outside/TARGET.TXT"), "precious");
}

TEST_F(HandleTest, CreateReplacesALinkInsteadOfWritingThroughIt)
{
	Write("outside/TARGET.TXT", "precious");
	MakeHostDir(Host("work"));
	ASSERT_EQ(::symlink(Host("outside/TARGET.TXT").c_str(), Host("work/NEW.TXT").c_str()), 0);
	CreateWith("WORK\\NEW.TXT", "fresh");
	EXPECT_EQ(Read("outside/TARGET.TXT"), "precious");
	struct stat st = {};
	// lstat looks at the entry itself. stat would follow a link and report a regular file even if
	// the link were still there.
	ASSERT_EQ(::lstat(Host("work/NEW.TXT").c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(Read("work/NEW.TXT"), "fresh");
}

TEST_F(HandleTest, DeleteRefusals)
{
	MakeHostDir(Host("DIR"));
	// Delete is for files only; a directory is refused though it exists and is empty.
	EXPECT_EQ(dos::Delete("DIR"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::Delete("GONE.TXT"), dos::Error::FileNotFound);
	EXPECT_EQ(dos::Delete("GONE\\X.TXT"), dos::Error::PathNotFound);
	EXPECT_EQ(dos::Delete("Q:\\X.TXT"), dos::Error::InvalidDrive);
}

} // namespace
