// Short aliases for host names that are no valid 8.3 names: how they are made, and that
// every DOS service reaches the host file by its alias.
#include "platform/dos/dos.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using testsupport::TempDriveTest;

struct AliasCase {
	std::vector<std::string> host;
	std::vector<std::string> dos;
};

TEST(ShortNames, AliasesFromTheNamesTheyStandFor)
{
	const AliasCase cases[] = {
	    {{"NODELIST.334", "nodediff.a41"}, {"NODELIST.334", "NODEDIFF.A41"}},
	    {{"nodelist.a12.txt"}, {"NODELI~1.TXT"}},
	    {{".hidden", ".profile.bak", "..."}, {"HIDDEN~1", "PROFIL~1.BAK", "_~1"}},
	    {{"a b.c d", "x+y=z", "caf\xc3\xa9 liste.txt"}, {"AB~1.CD", "XYZ~1", "CAF__L~1.TXT"}},
	    // An alias never takes a name that a host file has, wherever it is listed.
	    {{"nodelist.a12.txt", "NODELI~1.TXT"}, {"NODELI~2.TXT", "NODELI~1.TXT"}},
	    // Numbered by the host names' order, not the listing's.
	    {{"nodelist.b.txt", "nodelist.a.txt"}, {"NODELI~2.TXT", "NODELI~1.TXT"}},
	    // Of names differing in case, the upper-case spelling keeps the name.
	    {{"readme.txt", "README.TXT"}, {"README~1.TXT", "README.TXT"}},
	    {{"readme.txt", "ReadMe.txt"}, {"README.TXT", "README~1.TXT"}},
	};
	for (const AliasCase &c : cases) {
		EXPECT_EQ(dos::ShortNames(c.host), c.dos) << c.host.front();
	}
}

TEST(ShortNames, ManyAliasesOfOneStemStayUniqueAndShort)
{
	std::vector<std::string> host;
	for (int i = 0; i < 120; ++i) {
		host.push_back("nodelist." + std::to_string(1000 + i) + ".txt");
	}
	const std::vector<std::string> dos_names = dos::ShortNames(host);
	const std::set<std::string> unique(dos_names.begin(), dos_names.end());
	EXPECT_EQ(unique.size(), host.size());
	for (const std::string &n : dos_names) {
		EXPECT_TRUE(dos::IsValidShortName(n)) << n;
	}
	EXPECT_TRUE(unique.count("NODELI~9.TXT"));
	EXPECT_TRUE(unique.count("NODEL~10.TXT"));
	EXPECT_TRUE(unique.count("NODE~100.TXT"));
}

class AliasTest : public TempDriveTest
{
protected:
	std::vector<std::string> Names(std::string_view pattern)
	{
		std::vector<std::string> names;
		dos::SearchRecord r;
		for (dos::Error e = dos::FindFirst(pattern, dos::FileSearchMask, r);
		     e == dos::Error::None; e = dos::FindNext(r)) {
			names.push_back(r.Name().str());
		}
		return names;
	}
	std::string ReadDos(std::string_view path)
	{
		const dos::Result<uint16_t> h = dos::Open(path, dos::open_mode::Read);
		if (!h.ok()) {
			return "error " + std::to_string(dos::ToNumber(h.error));
		}
		char buf[64];
		const uint32_t n = dos::Read(h.value, buf, sizeof buf).value;
		dos::Close(h.value);
		return std::string(buf, n);
	}
};

TEST_F(AliasTest, OpenRenameDeleteAndSearchByTheAliasReachTheHostFile)
{
	Write("in/nodelist.a12.txt", "long one");
	Write("in/Nodelist Files/x.txt", "deep");
	EXPECT_EQ(Names("\\IN\\*.*"), Names("\\IN\\*.*")); // stable while unchanged
	EXPECT_EQ(ReadDos("\\IN\\NODELI~1.TXT"), "long one");
	EXPECT_EQ(ReadDos("\\in\\nodeli~1\\X.TXT"), "deep");
	EXPECT_EQ(Names("\\IN\\NODELI~1.TXT"), (std::vector<std::string>{"NODELI~1.TXT"}));
	EXPECT_EQ(dos::GetAttributes("\\IN\\NODELI~1").value & dos::attr::Directory,
	          dos::attr::Directory);
	EXPECT_EQ(dos::Rename("\\IN\\NODELI~1", "\\IN\\NODELI~1.TXT"), dos::Error::AccessDenied);
	EXPECT_EQ(dos::Rename("\\IN\\NODELI~1", "\\IN\\FILES"), dos::Error::None);
	EXPECT_EQ(ReadDos("\\IN\\FILES\\X.TXT"), "deep");
	EXPECT_EQ(dos::Delete("\\IN\\NODELI~1.TXT"), dos::Error::None);
	EXPECT_FALSE(Exists("in/nodelist.a12.txt"));
	EXPECT_EQ(dos::Delete("\\IN\\NODELI~1.TXT"), dos::Error::FileNotFound);
}

TEST_F(AliasTest, AnAliasStaysWithItsFileWhileOthersComeAndGo)
{
	for (const char *name : {"nodelist.a12.txt", "nodelist.a19.txt", "nodelist.a26.txt"}) {
		Write(std::string("WORK/") + name, name);
	}
	const std::vector<std::string> before = Names("\\WORK\\*.*");
	EXPECT_EQ(std::set<std::string>(before.begin(), before.end()),
	          (std::set<std::string>{"NODELI~1.TXT", "NODELI~2.TXT", "NODELI~3.TXT"}));
	// A walk deleting every file it found deletes each one, not its neighbour.
	for (const char *alias : {"NODELI~1.TXT", "NODELI~2.TXT", "NODELI~3.TXT"}) {
		EXPECT_EQ(dos::Delete(std::string("\\WORK\\") + alias), dos::Error::None) << alias;
	}
	EXPECT_EQ(Names("\\WORK\\*.*"), std::vector<std::string>{});
	// A new long name takes a free number, never one still given out.
	Write("WORK/nodelist.b.txt", "b");
	Write("WORK/nodelist.c.txt", "c");
	EXPECT_EQ(Names("\\WORK\\*.*").size(), 2u);
	EXPECT_EQ(dos::Delete("\\WORK\\NODELI~1.TXT"), dos::Error::None);
	Write("WORK/nodelist.a.txt", "a");
	const std::vector<std::string> after = Names("\\WORK\\*.*");
	EXPECT_EQ(std::set<std::string>(after.begin(), after.end()),
	          (std::set<std::string>{"NODELI~1.TXT", "NODELI~2.TXT"}));
	EXPECT_EQ(ReadDos("\\WORK\\NODELI~2.TXT"), "c");
}

TEST_F(AliasTest, CreatingUnderAnAliasWritesThatFileAndMakesNoOther)
{
	Write("in/nodelist.a12.txt", "old");
	const dos::Result<uint16_t> h = dos::Create("\\IN\\NODELI~1.TXT", 0);
	ASSERT_TRUE(h.ok());
	ASSERT_EQ(dos::Write(h.value, "new", 3).value, 3u);
	dos::Close(h.value);
	EXPECT_EQ(Read("in/nodelist.a12.txt"), "new");
	EXPECT_EQ(Names("\\IN\\*.*"), (std::vector<std::string>{"NODELI~1.TXT"}));
	// A name that is no alias of anything is an ordinary new file.
	const dos::Result<uint16_t> other = dos::Create("\\IN\\NODELI~7.TXT", 0);
	ASSERT_TRUE(other.ok());
	dos::Close(other.value);
	EXPECT_TRUE(Exists("in/NODELI~7.TXT"));
}

} // namespace

namespace
{

TEST_F(AliasTest, OnlyRegularFilesAreOpenedAndCountAsPlainHostFiles)
{
	Write("REAL.TXT", "r");
	ASSERT_EQ(::symlink(Host("REAL.TXT").c_str(), Host("LINK.TXT").c_str()), 0);
	ASSERT_EQ(::mkfifo(Host("FIFO.TXT").c_str(), 0644), 0);
	testsupport::MakeHostDir(Host("DIR"));
	EXPECT_TRUE(dos::IsPlainHostFile("\\REAL.TXT"));
	for (const char *other : {"\\LINK.TXT", "\\FIFO.TXT", "\\DIR", "\\", "\\MISSING"}) {
		EXPECT_FALSE(dos::IsPlainHostFile(other)) << other;
	}
	// A FIFO is refused at once, never waited on, and can still be deleted.
	EXPECT_EQ(dos::Open("\\FIFO.TXT", dos::open_mode::Read).error, dos::Error::AccessDenied);
	EXPECT_EQ(dos::Delete("\\FIFO.TXT"), dos::Error::None);
}

} // namespace
