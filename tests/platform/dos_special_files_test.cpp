// What is a file for DOS: FIFOs, sockets, devices and links to them are invisible to
// searches and refused at once (error 5), never waited on; creating a new file only;
// replacing a file by another in one step.
#include "platform/dos/dos.h"
#include "tests/support/temp_drive.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

class SpecialFilesTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		Write("PLAIN.TXT", "plain");
		ASSERT_EQ(::mkfifo(Host("FIFO.TXT").c_str(), 0644), 0);
		ASSERT_EQ(::symlink("/dev/zero", Host("ZERO.TXT").c_str()), 0);
		ASSERT_EQ(::symlink(Host("FIFO.TXT").c_str(), Host("TOFIFO.TXT").c_str()), 0);
		ASSERT_EQ(::symlink(Host("PLAIN.TXT").c_str(), Host("TOPLAIN.TXT").c_str()), 0);
		const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un addr{};
		addr.sun_family = AF_UNIX;
		const std::string path = Host("SOCK.TXT");
		ASSERT_LT(path.size(), sizeof addr.sun_path);
		path.copy(addr.sun_path, path.size());
		ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
		::close(s);
	}
};

const char *const NoFiles[] = {"FIFO.TXT", "ZERO.TXT", "TOFIFO.TXT", "SOCK.TXT"};

TEST_F(SpecialFilesTest, SearchesSeeOnlyFilesAndLinksToThem)
{
	std::string seen;
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst("*.TXT", dos::FileSearchMask, r); e == dos::Error::None;
	     e = dos::FindNext(r)) {
		seen += r.Name().str() + " ";
	}
	EXPECT_TRUE(seen == "PLAIN.TXT TOPLAIN.TXT " || seen == "TOPLAIN.TXT PLAIN.TXT ") << seen;
}

TEST_F(SpecialFilesTest, OpeningOrCreatingOneFailsWithError5AtOnce)
{
	for (const char *name : NoFiles) {
		SCOPED_TRACE(name);
		for (const uint8_t mode :
		     {dos::open_mode::Read, dos::open_mode::Write, dos::open_mode::ReadWrite}) {
			EXPECT_EQ(dos::Open(name, mode).error, dos::Error::AccessDenied);
		}
		EXPECT_EQ(dos::CreateNew(name, 0).error, dos::Error::FileExists);
	}
	// Creating over a FIFO or socket is refused; a link is replaced, never written through.
	EXPECT_EQ(dos::Create("FIFO.TXT", 0).error, dos::Error::AccessDenied);
	EXPECT_EQ(dos::Create("SOCK.TXT", 0).error, dos::Error::AccessDenied);
	const auto h = dos::Create("ZERO.TXT", 0);
	ASSERT_TRUE(h.ok());
	dos::Close(h.value);
	struct stat st {
	};
	ASSERT_EQ(::lstat(Host("ZERO.TXT").c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	// A plain file and a link to one open as before.
	for (const char *name : {"PLAIN.TXT", "TOPLAIN.TXT"}) {
		const auto f = dos::Open(name, dos::open_mode::ReadWrite);
		ASSERT_TRUE(f.ok()) << name;
		char buf[8] = {};
		EXPECT_EQ(dos::Read(f.value, buf, sizeof buf).value, 5u);
		dos::Close(f.value);
	}
}

// While links are refused, a link to a plain file is not opened; the file itself is.
TEST_F(SpecialFilesTest, LinkedOpensCanBeRefused)
{
	dos::RefuseLinkedOpens(true);
	EXPECT_EQ(dos::Open("TOPLAIN.TXT", dos::open_mode::Read).error, dos::Error::AccessDenied);
	const dos::Result<uint16_t> plain = dos::Open("PLAIN.TXT", dos::open_mode::Read);
	dos::RefuseLinkedOpens(false);
	ASSERT_TRUE(plain.ok());
	dos::Close(plain.value);
	const dos::Result<uint16_t> linked = dos::Open("TOPLAIN.TXT", dos::open_mode::Read);
	ASSERT_TRUE(linked.ok());
	dos::Close(linked.value);
}

TEST_F(SpecialFilesTest, CreateNewMakesOnlyNewFiles)
{
	const auto h = dos::CreateNew("NEW.TXT", 0);
	ASSERT_TRUE(h.ok());
	EXPECT_EQ(dos::Write(h.value, "x", 1).value, 1u);
	EXPECT_EQ(dos::Close(h.value), dos::Error::None);
	EXPECT_EQ(dos::CreateNew("new.txt", 0).error, dos::Error::FileExists);
	EXPECT_EQ(dos::CreateNew("PLAIN.TXT", 0).error, dos::Error::FileExists);
	EXPECT_EQ(dos::CreateNew("NOWHERE\\NEW.TXT", 0).error, dos::Error::PathNotFound);
	EXPECT_EQ(Read("NEW.TXT"), "x");
	EXPECT_EQ(Read("PLAIN.TXT"), "plain");
}

TEST_F(SpecialFilesTest, ReplaceFileRenamesOverAFileInOneStep)
{
	Write("NEW.$00", "new edition");
	Write("OLD.341", "old edition");
	EXPECT_EQ(dos::ReplaceFile("NEW.$00", "old.341"), dos::Error::None);
	EXPECT_EQ(Read("OLD.341"), "new edition");
	EXPECT_FALSE(Exists("NEW.$00"));
	// Onto a new name, and over a link (the link goes, its target stays).
	Write("NEW.$01", "again");
	EXPECT_EQ(dos::ReplaceFile("NEW.$01", "FRESH.341"), dos::Error::None);
	EXPECT_EQ(Read("FRESH.341"), "again");
	Write("NEW.$02", "over the link");
	EXPECT_EQ(dos::ReplaceFile("NEW.$02", "TOPLAIN.TXT"), dos::Error::None);
	EXPECT_EQ(Read("TOPLAIN.TXT"), "over the link");
	EXPECT_EQ(Read("PLAIN.TXT"), "plain");
	// What may not be replaced stays, and so does the file to be renamed.
	Write("NEW.$03", "refused");
	testsupport::MakeHostDir(Host("DIR.341"));
	Write("RO.341", "read-only");
	testsupport::SetHostReadOnly(Host("RO.341"), true);
	for (const char *target : {"FIFO.TXT", "SOCK.TXT", "DIR.341", "RO.341", "NUL"}) {
		EXPECT_EQ(dos::ReplaceFile("NEW.$03", target), dos::Error::AccessDenied) << target;
	}
	EXPECT_EQ(dos::ReplaceFile("MISSING.$00", "X.341"), dos::Error::FileNotFound);
	EXPECT_EQ(Read("NEW.$03"), "refused");
	EXPECT_EQ(Read("RO.341"), "read-only");
}

// A close that the host fails is reported, never dropped: here the descriptor was taken
// away behind the layer's back.
TEST_F(SpecialFilesTest, AFailedCloseIsAnError)
{
	const auto h = dos::Create("GONE.TXT", 0);
	ASSERT_TRUE(h.ok());
	::close(dos::HostDescriptor(h.value));
	EXPECT_EQ(dos::Close(h.value), dos::Error::InvalidHandle);
	EXPECT_EQ(dos::Close(h.value), dos::Error::InvalidHandle); // the slot is free all the same
}

} // namespace
