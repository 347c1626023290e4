// Directory searches: visibility of host names, attribute masks, links, dates, the
// transfer area and the search state kept between calls.
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

using testsupport::MakeHostDir;
using testsupport::TempDriveTest;

// Runs directory searches on a temporary drive and checks which entries are reported, under which
// names and with which attributes, sizes and times. A search begins with FindFirst, which fills a
// SearchRecord, and goes on with FindNext on the same record until NoMoreFiles. Most tests go
// through the collecting helpers, while the rest step through a record by hand to look at its
// fields or to change the directory midway. The state behind the records is limited, so starting
// many searches can end an old one early. The transfer area is shared by the whole process, and
// the test that replaces it sets the former one again.
class SearchTest : public TempDriveTest
{
protected:
	// Every name a search reports, in order; error is the FindFirst result.
	std::vector<std::string> All(std::string_view pattern, uint8_t mask,
	                             dos::Error *first_error = nullptr)
	{
		std::vector<std::string> names;
		dos::SearchRecord r;
		dos::Error e = dos::FindFirst(pattern, mask, r);
		if (first_error) {
			*first_error = e;
		}
		while (e == dos::Error::None) {
			// The name is copied out before FindNext writes the next entry into the same record.
			names.push_back(r.Name().str());
			e = dos::FindNext(r);
		}
		// A search that finds nothing ends this way too, straight from FindFirst. Any other error,
		// such as a missing directory, fails the calling test.
		EXPECT_EQ(e, dos::Error::NoMoreFiles);
		return names;
	}
	// Drops the order, since the host lists a directory in no fixed order. Repeated names collapse
	// into one.
	std::set<std::string> AllSet(std::string_view pattern, uint8_t mask)
	{
		const auto v = All(pattern, mask);
		return {v.begin(), v.end()};
	}
	// Tries to set a user attribute on a probe file, because some host file systems refuse them.
	// On success the probe is deleted again, so later searches do not see it.
	bool XattrsWork()
	{
		Write("probe", "");
		return ::setxattr(Host("probe").c_str(), "user.test", "1", 1, 0) == 0 &&
		       ::unlink(Host("probe").c_str()) == 0;
	}
};

TEST_F(SearchTest, ShortNamesInUpperCaseAndOtherNamesByTheirAliases)
{
	for (const char *name : {"nodelist.334", "NODEDIFF.A41", "long file name.txt",
	                         "toolongname.x", "a.b.c", ".hidden"}) {
		Write(name, "x");
	}
	// Aliases are built from what is left after removing spaces and extra dots, cut to six
	// characters. The last dot starts the extension, so a.b.c gives AB~1.C, but a leading dot does
	// not, so .hidden gives HIDDEN~1.
	EXPECT_EQ(AllSet("*.*", dos::FileSearchMask),
	          (std::set<std::string>{"NODELIST.334", "NODEDIFF.A41", "LONGFI~1.TXT",
	                                 "TOOLON~1.X", "AB~1.C", "HIDDEN~1"}));
	EXPECT_EQ(AllSet("nodelist.*", dos::FileSearchMask),
	          (std::set<std::string>{"NODELIST.334"}));
	// Patterns are matched against the alias, and the alias is found in lower case as well.
	EXPECT_EQ(AllSet("*.TXT", dos::FileSearchMask), (std::set<std::string>{"LONGFI~1.TXT"}));
	EXPECT_EQ(AllSet("longfi~1.txt", dos::FileSearchMask),
	          (std::set<std::string>{"LONGFI~1.TXT"}));
}

TEST_F(SearchTest, OfNamesDifferingInCaseTheUpperCaseSpellingKeepsTheName)
{
	Write("readme.txt", "1");
	Write("README.TXT", "2");
	Write("ReadMe.Txt", "3");
	// All three files would be README.TXT to DOS. Which of the two others gets ~1 is left open, so
	// only the plain name is tied to its content below.
	EXPECT_EQ(AllSet("*.TXT", dos::FileSearchMask),
	          (std::set<std::string>{"README.TXT", "README~1.TXT", "README~2.TXT"}));
	// Each name reaches its own host file, the plain one the upper-case spelling.
	std::set<std::string> contents;
	for (const char *name : {"README.TXT", "README~1.TXT", "README~2.TXT"}) {
		const dos::Result<uint16_t> h = dos::Open(name, dos::open_mode::Read);
		ASSERT_TRUE(h.ok()) << name;
		char c = 0;
		ASSERT_EQ(dos::Read(h.value, &c, 1).value, 1u);
		dos::Close(h.value);
		if (std::string_view(name) == "README.TXT") {
			EXPECT_EQ(c, '2');
		}
		contents.insert(std::string(1, c));
	}
	// Three different contents show that no two names lead to the same file.
	EXPECT_EQ(contents, (std::set<std::string>{"1", "2", "3"}));
}

TEST_F(SearchTest, AttributeMasksFollowDos)
{
	if (!XattrsWork()) {
		GTEST_SKIP() << "no extended attributes here";
	}
	Write("SUB/PLAIN.TXT", "x");
	Write("SUB/RO.TXT", "x");
	Write("SUB/HIDDEN.TXT", "x");
	Write("SUB/SYSTEM.TXT", "x");
	MakeHostDir(Host("SUB/DIR"));
	testsupport::SetHostReadOnly(Host("SUB/RO.TXT"), true);
	testsupport::SetHostDosAttrib(Host("SUB/HIDDEN.TXT"), dos::attr::Hidden);
	testsupport::SetHostDosAttrib(Host("SUB/SYSTEM.TXT"), dos::attr::System | 0x20);
	using Names = std::set<std::string>;
	struct Case {
		uint8_t mask;
		Names names;
	};
	// Hidden, system and directory entries appear only when the mask has their bit, in addition to
	// the ordinary files. Read-only and archive bits filter nothing out. The dot entries count as
	// directories, and the volume label alone finds nothing.
	const Case cases[] = {
	    {0x00, {"PLAIN.TXT", "RO.TXT"}},
	    {dos::attr::ReadOnly | dos::attr::Archive, {"PLAIN.TXT", "RO.TXT"}},
	    {dos::attr::Hidden, {"PLAIN.TXT", "RO.TXT", "HIDDEN.TXT"}},
	    {dos::attr::System, {"PLAIN.TXT", "RO.TXT", "SYSTEM.TXT"}},
	    {dos::FileSearchMask, {"PLAIN.TXT", "RO.TXT", "HIDDEN.TXT", "SYSTEM.TXT"}},
	    {dos::attr::Directory, {".", "..", "PLAIN.TXT", "RO.TXT", "DIR"}},
	    {dos::AnyEntryMask,
	     {".", "..", "PLAIN.TXT", "RO.TXT", "HIDDEN.TXT", "SYSTEM.TXT", "DIR"}},
	    {dos::attr::VolumeLabel, {}},
	};
	for (const Case &c : cases) {
		// The braces turn the mask into an int; a uint8_t would be printed as a character.
		EXPECT_EQ(AllSet("C:\\SUB\\*.*", c.mask), c.names) << int{c.mask};
	}
	dos::SearchRecord r;
	ASSERT_EQ(dos::FindFirst("SUB\\SYSTEM.TXT", dos::AnyEntryMask, r), dos::Error::None);
	EXPECT_EQ(r.Attribute(), dos::attr::System | dos::attr::Archive);
	ASSERT_EQ(dos::FindFirst("SUB\\RO.TXT", dos::AnyEntryMask, r), dos::Error::None);
	// Read-only comes from the host's permissions here, not from a stored attribute.
	EXPECT_EQ(r.Attribute(), dos::attr::ReadOnly | dos::attr::Archive);
	ASSERT_EQ(dos::FindFirst("SUB\\DIR", dos::attr::Directory, r), dos::Error::None);
	EXPECT_EQ(r.Attribute(), dos::attr::Directory);
}

TEST_F(SearchTest, DotEntriesOnlyInSubdirectories)
{
	MakeHostDir(Host("SUB"));
	// The root has no dot entries, so a walk starting there sees only real names.
	EXPECT_EQ(All("*.*", dos::AnyEntryMask), (std::vector<std::string>{"SUB"}));
	EXPECT_EQ(All("SUB\\*.*", dos::AnyEntryMask), (std::vector<std::string>{".", ".."}));
	// With no directory bit in the mask, even the dot entries are left out and the search is
	// empty.
	EXPECT_EQ(All("SUB\\*.*", dos::FileSearchMask, nullptr), std::vector<std::string>{});
}

TEST_F(SearchTest, LinksAreReportedAsFiles)
{
	Write("outside/DATA.TXT", "12345");
	MakeHostDir(Host("outside/TREE"));
	MakeHostDir(Host("work"));
	ASSERT_EQ(::symlink(Host("outside/TREE").c_str(), Host("work/DIRLINK").c_str()), 0);
	ASSERT_EQ(::symlink(Host("outside/DATA.TXT").c_str(), Host("work/FILELINK").c_str()), 0);
	ASSERT_EQ(::symlink(Host("outside/GONE").c_str(), Host("work/DANGLING").c_str()), 0);
	dos::SearchRecord r;
	ASSERT_EQ(dos::FindFirst("WORK\\DIRLINK", dos::AnyEntryMask, r), dos::Error::None);
	// A link to a directory lacks the Directory bit, so a walk that descends into directories does
	// not follow it.
	EXPECT_EQ(r.Attribute(), dos::attr::Archive);
	ASSERT_EQ(dos::FindFirst("WORK\\FILELINK", dos::AnyEntryMask, r), dos::Error::None);
	EXPECT_EQ(r.Attribute(), dos::attr::Archive);
	// The size is that of the target's five bytes, not the length of the link's own text.
	EXPECT_EQ(r.Size(), 5u);
	EXPECT_EQ(AllSet("WORK\\*.*", dos::FileSearchMask),
	          (std::set<std::string>{"DIRLINK", "FILELINK", "DANGLING"}));
	// A deleting walk removes them as files and never reaches outside.
	for (const char *name : {"WORK\\DIRLINK", "WORK\\FILELINK", "WORK\\DANGLING"}) {
		EXPECT_EQ(dos::Delete(name), dos::Error::None) << name;
	}
	EXPECT_TRUE(Exists("outside/TREE"));
	EXPECT_EQ(Read("outside/DATA.TXT"), "12345");
}

TEST_F(SearchTest, DateTimeIsPackedAsDosPacksIt)
{
	struct Case {
		int year, month, day, hour, minute, second;
		uint32_t packed;
	};
	const auto pack = [](uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi,
	                     uint32_t s) {
		// The date fills the high 16 bits and the time the low 16. Seconds are stored in steps of
		// two, so 31 becomes 15 and reads back as 30.
		return ((y - 1980) << 9 | mo << 5 | d) << 16 | (h << 11 | mi << 5 | s / 2);
	};
	// Seven bits hold the year, from 1980 to 1980 + 127 = 2107. Times outside that range are moved
	// to its first or last moment. For 2044 the year field is 64, which sets bit 15 of the date
	// and so bit 31 of the whole value.
	const Case cases[] = {
	    {2024, 3, 15, 13, 45, 31, pack(2024, 3, 15, 13, 45, 31)},
	    {1980, 1, 1, 0, 0, 0, pack(1980, 1, 1, 0, 0, 0)},
	    {1979, 12, 31, 23, 59, 59, pack(1980, 1, 1, 0, 0, 0)},
	    {1970, 6, 1, 12, 0, 0, pack(1980, 1, 1, 0, 0, 0)},
	    {2044, 7, 4, 8, 30, 0, pack(2044, 7, 4, 8, 30, 0)}, // the date's top bit
	    {2107, 12, 31, 23, 59, 58, pack(2107, 12, 31, 23, 59, 58)},
	    {2150, 1, 1, 0, 0, 0, pack(2107, 12, 31, 23, 59, 58)},
	};
	Write("F.TXT", "x");
	for (const Case &c : cases) {
		testsupport::SetHostTime(Host("F.TXT"), c.year, c.month, c.day, c.hour, c.minute,
		                         c.second);
		dos::SearchRecord r;
		ASSERT_EQ(dos::FindFirst("F.TXT", 0, r), dos::Error::None);
		EXPECT_EQ(r.DateTime(), c.packed) << c.year;
	}
}

TEST_F(SearchTest, RecordFieldsSitAtTheirOffsets)
{
	// 70000 does not fit in 16 bits, so the size check also needs the third byte: 70000 is
	// 0x11170, stored as 70 11 01 00.
	Write("NODELIST.334", std::string(70000, 'x'));
	testsupport::SetHostTime(Host("NODELIST.334"), 2001, 2, 3, 4, 5, 6);
	dos::SearchRecord r;
	ASSERT_EQ(dos::FindFirst("NODELIST.334", 0, r), dos::Error::None);
	const auto &b = r.bytes;
	EXPECT_EQ(b[21], dos::attr::Archive);
	// The low byte comes first. 04:05:06 packs to 0x20A3, so byte 22 holds A3 and byte 23 holds
	// 20.
	EXPECT_EQ(b[22] | b[23] << 8, 4 << 11 | 5 << 5 | 3);            // time
	EXPECT_EQ(b[24] | b[25] << 8, (2001 - 1980) << 9 | 2 << 5 | 3); // date
	EXPECT_EQ(b[26] | b[27] << 8 | b[28] << 16 | b[29] << 24, 70000);
	// The name is preceded by its length: byte 30 holds 12 and the characters fill bytes 31 to 42.
	EXPECT_EQ(b[30], 12);
	EXPECT_EQ(std::string(b.begin() + 31, b.begin() + 43), "NODELIST.334");
}

TEST_F(SearchTest, ErrorsOfSearches)
{
	Write("A.TXT", "x");
	dos::SearchRecord r;
	// A pattern without a match in an existing directory is NoMoreFiles, while a missing
	// directory, or a file in its place, is PathNotFound.
	EXPECT_EQ(dos::FindFirst("*.DOC", dos::AnyEntryMask, r), dos::Error::NoMoreFiles);
	EXPECT_EQ(dos::FindFirst("NONE\\*.*", dos::AnyEntryMask, r), dos::Error::PathNotFound);
	EXPECT_EQ(dos::FindFirst("A.TXT\\*.*", dos::AnyEntryMask, r), dos::Error::PathNotFound);
	EXPECT_EQ(dos::FindFirst("Q:*.*", dos::AnyEntryMask, r), dos::Error::InvalidDrive);
	// 3 + 253 = 256 characters, one more than a path may have.
	EXPECT_EQ(dos::FindFirst("C:\\" + std::string(253, '?'), 0, r), dos::Error::PathNotFound);
	ASSERT_EQ(dos::FindFirst("*.TXT", 0, r), dos::Error::None);
	EXPECT_EQ(dos::FindNext(r), dos::Error::NoMoreFiles);
	// A finished search stays finished, and asking again is harmless; a record that was never
	// started answers the same way.
	EXPECT_EQ(dos::FindNext(r), dos::Error::NoMoreFiles);
	dos::SearchRecord blank;
	EXPECT_EQ(dos::FindNext(blank), dos::Error::NoMoreFiles);
}

TEST_F(SearchTest, EntriesDeletedDuringTheSearchAreSkipped)
{
	for (const char *n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
		Write(n, "x");
	}
	dos::SearchRecord r;
	ASSERT_EQ(dos::FindFirst("*.TXT", 0, r), dos::Error::None);
	// Any of the four may come first, so the test works out from this name which ones are still to
	// come.
	std::vector<std::string> seen{r.Name().str()};
	// Delete everything not yet reported except one; the search reports just that one.
	std::vector<std::string> rest;
	for (const char *n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
		if (n != seen[0]) {
			rest.push_back(n);
		}
	}
	// Starts at 1 to spare rest[0]. Of the three names left, two are deleted, and the search must
	// pass over them even if it has already listed them.
	for (std::size_t i = 1; i < rest.size(); ++i) {
		ASSERT_EQ(dos::Delete(rest[i]), dos::Error::None);
	}
	ASSERT_EQ(dos::FindNext(r), dos::Error::None);
	EXPECT_EQ(r.Name().str(), rest[0]);
	EXPECT_EQ(dos::FindNext(r), dos::Error::NoMoreFiles);
}

TEST_F(SearchTest, NestedSearchesAndTheTransferArea)
{
	Write("A/1.TXT", "x");
	Write("A/2.TXT", "x");
	Write("B/3.TXT", "x");
	dos::SearchRecord outer;
	std::vector<std::string> seen;
	dos::Error e = dos::FindFirst("*.*", dos::attr::Directory, outer);
	for (; e == dos::Error::None; e = dos::FindNext(outer)) {
		const std::string dir = outer.Name().str();
		// Each inner search runs to its end on a record of its own while the outer one is still
		// open, and the outer one must then continue where it was.
		for (const auto &n : All(dir + "\\*.TXT", 0)) {
			seen.push_back(dir + "\\" + n);
		}
	}
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(seen, (std::vector<std::string>{"A\\1.TXT", "A\\2.TXT", "B\\3.TXT"}));

	// The record forms leave the transfer area alone; the DTA forms fill it.
	dos::SearchRecord dta;
	// The former area is kept and set again at the end, because dta is a local variable and must
	// not remain the transfer area after the test returns.
	dos::SearchRecord *before = dos::GetDta();
	dos::SetDta(&dta);
	dos::SearchRecord own;
	ASSERT_EQ(dos::FindFirst("A\\1.TXT", 0, own), dos::Error::None);
	// Still empty, as the search just made used its own record.
	EXPECT_EQ(dta.Name().str(), "");
	ASSERT_EQ(dos::FindFirstDta("A\\*.TXT", 0), dos::Error::None);
	const std::string first = dta.Name().str();
	ASSERT_EQ(dos::FindNextDta(), dos::Error::None);
	EXPECT_NE(dta.Name().str(), first);
	EXPECT_EQ(dos::FindNextDta(), dos::Error::NoMoreFiles);
	EXPECT_EQ(dos::GetDta(), &dta);
	dos::SetDta(before);
}

TEST_F(SearchTest, ManyOpenSearchesRecycleTheLeastRecentlyUsed)
{
	for (const char *name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
		Write(name, "x");
	}
	// A walk that makes many searches of its own between its steps goes on to its end.
	dos::SearchRecord walk;
	int walked = 0;
	for (dos::Error e = dos::FindFirst("*.TXT", 0, walk); e == dos::Error::None;
	     e = dos::FindNext(walk)) {
		++walked;
		// The walk is followed by 100 newer searches at each step, 400 over its four steps. It
		// survives because every FindNext makes it recently used again.
		std::vector<dos::SearchRecord> inner(100);
		for (auto &r : inner) {
			ASSERT_EQ(dos::FindFirst("*.TXT", 0, r), dos::Error::None);
		}
	}
	EXPECT_EQ(walked, 4);
	// With 200 searches and no FindNext in between, the first record is the one unused longest
	// when the loop ends.
	std::vector<dos::SearchRecord> records(200);
	for (auto &r : records) {
		ASSERT_EQ(dos::FindFirst("*.TXT", 0, r), dos::Error::None);
	}
	// The newest searches go on; those left unused longest were dropped and end as
	// searches do.
	EXPECT_EQ(dos::FindNext(records.back()), dos::Error::None);
	// Three of the four names were still to come, yet a dropped search reports a normal end, not
	// an error of its own.
	EXPECT_EQ(dos::FindNext(records.front()), dos::Error::NoMoreFiles);
}

TEST_F(SearchTest, MissingDriveRootGoesThroughTheHandler)
{
	platform::MapDrive('E', Host("missing"));
	dos::SearchRecord r;
	// The handler's error comes back, not the PathNotFound that a missing directory on a ready
	// drive gives.
	EXPECT_EQ(dos::FindFirst("E:\\*.*", 0, r), static_cast<dos::Error>(152));
}

} // namespace
