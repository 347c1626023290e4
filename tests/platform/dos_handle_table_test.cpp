// The handle table in the program's prefix over the shared open-file table, the unique
// file creation (5Ah), the network-drive answer (44h/0Ah) and the file calls that tests
// can make fail.
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/memory.h"
#include "platform/machine/settings.h"
#include "tests/support/temp_drive.h"

#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace
{

using dos::Error;
using testsupport::TempDriveTest;

// Checks that file calls find an open file through the byte table in the program's prefix: a
// handle is an index, its byte names a shared open-file entry, and 0xFF marks it free. Some tests
// overwrite those bytes, the count or the table pointer between calls and put them back before the
// original handle is closed. Others cover unique names, the network answer and injected failures,
// where FailCall arms a coming call of one kind.
class HandleTableTest : public TempDriveTest
{
protected:
	static uint8_t Entry(uint16_t handle)
	{
		// Looks in the prefix itself and ignores the pointer at HandleTablePointer, so the answer
		// is the table in use just while that pointer has its default value.
		return machine::Peek(dos::ProgramPrefix(),
		                     static_cast<uint16_t>(dos::psp::HandleTable + handle));
	}
	static void SetEntry(uint16_t handle, uint8_t value)
	{
		machine::Poke(dos::ProgramPrefix(),
		              static_cast<uint16_t>(dos::psp::HandleTable + handle), value);
	}
	std::set<std::string> HostNames(const std::string &dir) const
	{
		// A directory that can't be opened gives an empty set, the same as an empty directory; the
		// two dot entries are left out so that the size counts real names.
		std::set<std::string> names;
		if (DIR *d = ::opendir(Host(dir).c_str())) {
			while (const dirent *e = ::readdir(d)) {
				const std::string n = e->d_name;
				if (n != "." && n != "..") {
					names.insert(n);
				}
			}
			::closedir(d);
		}
		return names;
	}
};

TEST_F(HandleTableTest, TheTableLivesInThePrefixAndDuplicatesShareTheirEntry)
{
	const uint16_t prefix = dos::ProgramPrefix();
	EXPECT_EQ(machine::PeekWord(prefix, dos::psp::HandleCount), 20);
	EXPECT_EQ(machine::PeekFar(prefix, dos::psp::HandleTablePointer),
	          (machine::FarPointer{prefix, dos::psp::HandleTable}));
	for (uint16_t h = 0; h < 20; ++h) {
		// Handles 0 to 4 start with their own number as entry and 5 to 19 start free, which is why
		// the first open below gets 5.
		EXPECT_EQ(Entry(h), h < 5 ? h : 0xFF) << h;
	}

	Write("DATA.TXT", "0123456789");
	const auto h = dos::Open("DATA.TXT", dos::open_mode::Read);
	ASSERT_TRUE(h.ok());
	EXPECT_EQ(h.value, 5);
	const uint8_t entry = Entry(5);
	EXPECT_GE(entry, 5);
	const auto dup = dos::DuplicateHandle(h.value);
	ASSERT_TRUE(dup.ok());
	EXPECT_EQ(Entry(dup.value), entry);
	// One position for both, as one open-file entry has.
	char buf[4] = {};
	dos::Read(h.value, buf, 3);
	// The first read takes 012 and moves the shared position to 3, so the duplicate reads 345; the
	// later read through handle 9 goes on at 6.
	dos::Read(dup.value, buf, 3);
	EXPECT_EQ(std::string(buf, 3), "345");
	// Closing one leaves the other open; forcing onto a handle shares the entry too.
	EXPECT_EQ(dos::Close(h.value), Error::None);
	EXPECT_EQ(Entry(5), 0xFF);
	EXPECT_EQ(dos::ForceDuplicateHandle(dup.value, 9), Error::None);
	EXPECT_EQ(Entry(9), entry);
	EXPECT_EQ(dos::Close(dup.value), Error::None);
	EXPECT_EQ(dos::Read(9, buf, 1).value, 1u);
	EXPECT_EQ(buf[0], '6');
	EXPECT_EQ(dos::Close(9), Error::None);
	EXPECT_EQ(dos::Read(9, buf, 1).error, Error::InvalidHandle);
}

TEST_F(HandleTableTest, WhatTheTableHoldsDecidesWhichHandlesExist)
{
	Write("A.TXT", "a");
	const auto h = dos::Open("A.TXT", dos::open_mode::Read);
	ASSERT_TRUE(h.ok());
	const uint8_t entry = Entry(h.value);
	// Hidden: the handle is closed for DOS, the file stays open behind it.
	SetEntry(h.value, 0xFF);
	char c = 0;
	EXPECT_EQ(dos::Read(h.value, &c, 1).error, Error::InvalidHandle);
	EXPECT_EQ(dos::Open("A.TXT", dos::open_mode::Read).value, h.value); // free for reuse
	// The second open got the same number, so this closes the second file. Writing the saved byte
	// back makes the number reach the first file again, whose entry was kept throughout.
	dos::Close(h.value);
	SetEntry(h.value, entry);
	EXPECT_EQ(dos::Read(h.value, &c, 1).value, 1u);

	// A count below the handle makes it unknown; a table elsewhere is the one in use.
	const uint16_t prefix = dos::ProgramPrefix();
	// A count of 5 admits handles 0 to 4, so handle 5 is refused though its byte still names an
	// open file.
	machine::PokeWord(prefix, dos::psp::HandleCount, 5);
	EXPECT_EQ(dos::Seek(h.value, 0, dos::SeekFrom::Start).error, Error::InvalidHandle);
	const auto table = static_cast<uint16_t>(prefix + 0x300);
	for (uint16_t i = 0; i < 20; ++i) {
		machine::Poke(table, i, Entry(i));
	}
	machine::PokeWord(prefix, dos::psp::HandleCount, 20);
	machine::PokeFar(prefix, dos::psp::HandleTablePointer, {table, 0});
	SetEntry(h.value, 0xFF); // only the prefix's own copy
	// The seek succeeds although the prefix's byte says free, which shows that calls follow the
	// pointer. Pointer and byte are restored before the close so that it works on the prefix's
	// table.
	EXPECT_EQ(dos::Seek(h.value, 0, dos::SeekFrom::Start).error, Error::None);
	machine::PokeFar(prefix, dos::psp::HandleTablePointer, {prefix, dos::psp::HandleTable});
	SetEntry(h.value, entry);
	dos::Close(h.value);
}

TEST_F(HandleTableTest, TwentyHandlesAtMost)
{
	Write("A.TXT", "a");
	std::vector<uint16_t> open;
	// Five handles are taken from the start, so 15 opens fill the table of 20; a duplicate needs a
	// free place just as an open does.
	for (int i = 5; i < 20; ++i) {
		const auto h = dos::Open("A.TXT", dos::open_mode::Read);
		ASSERT_TRUE(h.ok()) << i;
		open.push_back(h.value);
	}
	EXPECT_EQ(dos::Open("A.TXT", dos::open_mode::Read).error, Error::TooManyOpenFiles);
	EXPECT_EQ(dos::DuplicateHandle(5).error, Error::TooManyOpenFiles);
	for (uint16_t h : open) {
		EXPECT_EQ(dos::Close(h), Error::None);
	}
}

TEST_F(HandleTableTest, UniqueCreateMakesANewFileAndAppendsItsName)
{
	testsupport::MakeHostDir(Host("SWAP"));
	std::string first = "C:\\SWAP\\";
	const auto a = dos::CreateUnique(first, dos::attr::Hidden);
	ASSERT_TRUE(a.ok());
	std::string second = "C:\\SWAP\\";
	const auto b = dos::CreateUnique(second, 0);
	ASSERT_TRUE(b.ok());
	EXPECT_NE(first, second);
	const std::string name = first.substr(8);
	EXPECT_EQ(name.size(), 8u);
	EXPECT_TRUE(dos::IsValidShortName(name));
	EXPECT_EQ(HostNames("SWAP").size(), 2u);
	EXPECT_TRUE(Exists("SWAP/" + name));
	EXPECT_EQ(dos::GetAttributes(first).value & dos::attr::Hidden, dos::attr::Hidden);
	EXPECT_EQ(dos::Write(a.value, "x", 1).value, 1u);
	dos::Close(a.value);
	dos::Close(b.value);
	EXPECT_EQ(Read("SWAP/" + name), "x");

	// The current directory when empty; errors as DOS gives them.
	std::string here;
	const auto c = dos::CreateUnique(here, 0);
	ASSERT_TRUE(c.ok());
	dos::Close(c.value);
	// With an empty path the string becomes the bare name, and the drive's root is current here,
	// so Exists can look it up directly.
	EXPECT_TRUE(Exists(here));
	std::string missing = "C:\\NONE\\";
	EXPECT_EQ(dos::CreateUnique(missing, 0).error, Error::PathNotFound);
	EXPECT_EQ(missing, "C:\\NONE\\");
	std::string not_a_dir = "C:\\SWAP";
	EXPECT_EQ(dos::CreateUnique(not_a_dir, 0).error, Error::PathNotFound);
	// Arms the next unique create to fail with code 5, access denied. The call after it gets its
	// error from the version instead, as major 2 lacks this function.
	machine::FailCall(machine::Call::CreateUnique, 1, 5);
	std::string failing = "C:\\SWAP\\";
	EXPECT_EQ(dos::CreateUnique(failing, 0).error, Error::AccessDenied);
	machine::Settings().dos.major = 2;
	EXPECT_EQ(dos::CreateUnique(failing, 0).error, Error::InvalidFunction);
	EXPECT_EQ(HostNames("SWAP").size(), 2u);
}

TEST_F(HandleTableTest, TheNetworkAnswerIsASettingOfEachDrive)
{
	const std::string other = testsupport::MakeTempDir("net");
	platform::MapDrive('N', other);
	Write("LOCAL.TXT", "");
	testsupport::WriteHostFile(other + "/REMOTE.TXT", "");
	const auto local = dos::Open("C:\\LOCAL.TXT", dos::open_mode::Read);
	const auto remote = dos::Open("N:\\REMOTE.TXT", dos::open_mode::Read);
	const auto nul = dos::Open("NUL", dos::open_mode::Write);
	ASSERT_TRUE(local.ok() && remote.ok() && nul.ok());
	// One bit for each drive with A: as bit 0, so N: is bit 13, 0x2000. C: stays local, and NUL
	// answers with 0x0080, a value of its own.
	machine::Settings().dos.network_drives = 1u << ('N' - 'A');
	EXPECT_EQ(dos::HandleIsRemote(local.value).value, 0x0000);
	EXPECT_EQ(dos::HandleIsRemote(remote.value).value, 0x8000);
	EXPECT_EQ(dos::HandleIsRemote(nul.value).value, 0x0080);
	EXPECT_EQ(dos::HandleIsRemote(19).error, Error::InvalidHandle);
	machine::FailCall(machine::Call::NetworkQuery, 1, 1);
	EXPECT_EQ(dos::HandleIsRemote(remote.value).error, Error::InvalidFunction);
	machine::Settings().dos.major = 3;
	machine::Settings().dos.minor = 0;
	// The armed failure was used up by the call before, so this error comes from version 3.0.
	EXPECT_EQ(dos::HandleIsRemote(remote.value).error, Error::InvalidFunction); // 3.1 on
	for (uint16_t h : {local.value, remote.value, nul.value}) {
		dos::Close(h);
	}
	platform::MapDrive('N', {});
	testsupport::RemoveHostTree(other);
}

TEST_F(HandleTableTest, EveryFileCallCanBeMadeToFailOnce)
{
	Write("A.TXT", "abc");
	const auto h = dos::Open("A.TXT", dos::open_mode::ReadWrite);
	ASSERT_TRUE(h.ok());
	char buf[4] = {};
	const struct {
		machine::Call call;
		uint16_t code;
		std::function<Error()> run;
	} cases[] = {
	    {machine::Call::Open, 2, [] { return dos::Open("A.TXT", 0).error; }},
	    {machine::Call::Create, 5, [] { return dos::Create("B.TXT", 0).error; }},
	    {machine::Call::Seek, 6,
	     [&] { return dos::Seek(h.value, 0, dos::SeekFrom::End).error; }},
	    {machine::Call::Read, 5, [&] { return dos::Read(h.value, buf, 1).error; }},
	    {machine::Call::Write, 5, [&] { return dos::Write(h.value, "x", 1).error; }},
	    {machine::Call::Delete, 5, [] { return dos::Delete("NOTHING.TXT"); }},
	};
	for (const auto &c : cases) {
		// The failure is answered before the call does its work: deleting a missing file gives
		// code 5 here rather than file not found.
		machine::FailCall(c.call, 1, c.code);
		EXPECT_EQ(c.run(), static_cast<Error>(c.code)) << static_cast<int>(c.call);
	}
	// Code 0 makes a read or write succeed with nothing done: a short transfer.
	machine::FailCall(machine::Call::Write, 1, 0);
	const auto w = dos::Write(h.value, "xyz", 3);
	EXPECT_TRUE(w.ok());
	EXPECT_EQ(w.value, 0u);
	machine::FailCall(machine::Call::Read, 1, 0);
	EXPECT_EQ(dos::Read(h.value, buf, 3).value, 0u);
	// A failed close frees the handle all the same.
	machine::FailCall(machine::Call::Close, 1, 5);
	EXPECT_EQ(dos::Close(h.value), Error::AccessDenied);
	EXPECT_EQ(dos::Close(h.value), Error::InvalidHandle);
	// Neither the failed write nor the one of zero bytes reached the file.
	EXPECT_EQ(Read("A.TXT"), "abc");
}

} // namespace
