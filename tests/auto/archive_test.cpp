// Archive recognition by signature, the two data files' records at their byte offsets,
// their presence test and the extraction command line.
#include "auto/archive.h"
#include "platform/rtl/rtl.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_drive.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

using testsupport::RunToEnd;

// An empty type means that no archive is recognised. A length below SignatureLength stands for a
// short file: bytes beyond it may be in the array but must not count.
struct SignatureCase {
	std::string head; // the first bytes of a file, padded with zeros to eight
	const char *type;
	std::size_t length = SignatureLength; // how many of them the file has
};

TEST(ArchiveTypeOfBytes, SignatureTableInItsOrder)
{
	using namespace std::string_literals;
	// The s suffix keeps the zero bytes inside a head, which a plain literal turned into a string
	// would lose from the first zero on. PKhlh fits two signatures, PK at byte 0 and lh at byte 3,
	// so it fails if the tests are reordered.
	const SignatureCase cases[] = {
	    {"Rar!\x1A\x07\x00"s, "RAR"},
	    {"Rar!\x1A\x07\x01\x00"s, "RAR"}, // version 5
	    {"Rar!\x1A\x07\x01\x00"s, "", 7}, // its last byte is not in a 7-byte file
	    {"Rar!\x1A\x07\x02"s, ""},        // byte 6 decides
	    {"Rar!\x1A\x07\x01\x01"s, ""},
	    {"PK\x03\x04"s, "ZIP"},
	    {"PKhlh"s, "ZIP"}, // ZIP is tested before LZH
	    {"\x60\xEA"s, "ARJ"},
	    {"\x21\x00\x00lh5-"s, "LZH"},
	    {"Rarlh"s, "LZH"}, // bytes 0 to 2 are not tested
	    {"ZOO 2.10"s, "ZOO"},
	    {"\x1A\x01"s, "ARC"},
	    {"\x1A\x02"s, "ARC"}, // what arc writes for a small file: stored
	    {"\x1A\x08"s, "ARC"},
	    {"\x1A\x09"s, "ARC"},
	    {"\x1A\x0A"s, "PAK"},
	    {"\x1A\x0B"s, "PAK"},
	    {"\x1A\x00"s, ""},
	    {"\x1A\x0C"s, ""},
	    {"\x1A\x0C\x00lh"s, "LZH"},
	    {"zoo"s, ""},
	    {""s, ""},
	};
	for (const SignatureCase &c : cases) {
		// Zeroed for each row, so that a short head is followed by zeros and not by bytes of the
		// row before.
		uint8_t bytes[SignatureLength] = {};
		std::memcpy(bytes, c.head.data(), std::min(c.head.size(), SignatureLength));
		EXPECT_EQ(ArchiveTypeOfBytes(bytes, c.length), c.type) << c.head;
	}
}

TEST(ArchiverRecords, MembersAtTheirOffsetsCutToTheirRoom)
{
	uint8_t settings[archive_dat::RecordSize] = {};
	// The filler would show up in the path if more were read than the length byte at offset 4
	// allows; the text itself starts at offset 5.
	std::memset(settings, 'x', sizeof settings);
	settings[4] = 7;
	std::memcpy(settings + 5, "C:\\ARC\\", 7);
	EXPECT_EQ(ArchiverPathOf(settings), "C:\\ARC\\");
	settings[4] = 200; // more than the record holds
	EXPECT_EQ(ArchiverPathOf(settings).size(), archive_dat::MaxPath);

	uint8_t def[arcutils_dat::RecordSize] = {};
	def[0] = 3;
	std::memcpy(def + 1, "ZIP", 3);
	std::memcpy(def + 4, "junk", 4); // bytes after the type are not read
	def[86] = 8;
	std::memcpy(def + 87, "UNZIP -o", 8);
	EXPECT_EQ(ArchiveTypeOf(def), "ZIP");
	EXPECT_EQ(ExtractCommandOf(def), "UNZIP -o");
	// Both length bytes now claim more than their fields hold, and each text must end at its own
	// maximum instead of running into what follows.
	def[0] = 255;
	def[86] = 255;
	EXPECT_EQ(ArchiveTypeOf(def).size(), arcutils_dat::MaxType);
	EXPECT_EQ(ExtractCommandOf(def).size(), arcutils_dat::MaxCommand);
}

TEST(ExtractionCommandLine, BuiltFromItsPartsAndCutAt255)
{
	EXPECT_EQ(ExtractionCommandLine("C:\\ARC\\", "UNZIP -o", "C:\\FIDO\\!99", "NODEDIFF.A12"),
	          "C:\\ARC\\UNZIP -o C:\\FIDO\\!99\\NODEDIFF.A12 *.* >NUL");
	// The archiver path and the command are joined as they are, so the path has to bring its own
	// backslash. Between directory and file name one is added, even after a bare drive.
	EXPECT_EQ(ExtractionCommandLine("C:\\ARC", "UNZIP", "C:", "X.ZIP"),
	          "C:\\ARCUNZIP C:\\X.ZIP *.* >NUL");
	// The parts up to X.ZIP take 5 + 1 + 240 + 1 + 5 = 252 characters; the nine of the tail would
	// make 261, so only its first three remain.
	const String255 long_dir(std::string(240, 'D'));
	const String255 cut = ExtractionCommandLine("", "UNZIP", long_dir, "X.ZIP");
	EXPECT_EQ(cut.size(), 255u);
	EXPECT_FALSE(cut.view().ends_with(">NUL"));
}

class ArchiveFilesTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		// Shared by the whole program, so it is set again before each test.
		rtl::FileOpenMode = 66;
	}
	void WriteSettings(std::size_t size = archive_dat::RecordSize)
	{
		std::string record(size, '\0');
		// The length byte and the path fill offsets 4 to 7. A record too small for them stays all
		// zeros, as replacing beyond the end of the string would throw.
		if (size > 8) {
			record[4] = 3;
			record.replace(5, 3, "C:\\");
		}
		Write("BRISKEL/DATA/ARCHIVE.DAT", record);
	}
};

TEST_F(ArchiveFilesTest, PresentWhenBothExistAndArchiveDatOpensForWriting)
{
	WriteSettings();
	Write("BRISKEL/DATA/ARCUTILS.DAT", std::string(arcutils_dat::RecordSize, '\0'));
	// Cleared first, so the path expected below can only come from the file: the presence test
	// also loads the settings record.
	std::memset(ArchiverSettings, 0, sizeof ArchiverSettings);
	EXPECT_TRUE(ArchiverFilesPresent());
	EXPECT_EQ(ArchiverPathOf(ArchiverSettings), "C:\\");

	testsupport::SetHostReadOnly(Host("BRISKEL/DATA/ARCHIVE.DAT"), true);
	EXPECT_FALSE(ArchiverFilesPresent()); // a read-only ARCHIVE.DAT counts as missing
	// Writable again before the next step, so that the missing ARCUTILS.DAT alone explains the
	// next false.
	testsupport::SetHostReadOnly(Host("BRISKEL/DATA/ARCHIVE.DAT"), false);

	std::remove(Host("BRISKEL/DATA/ARCUTILS.DAT").c_str());
	EXPECT_FALSE(ArchiverFilesPresent());
	std::remove(Host("BRISKEL/DATA/ARCHIVE.DAT").c_str());
	Write("BRISKEL/DATA/ARCUTILS.DAT", "");
	EXPECT_FALSE(ArchiverFilesPresent());
	// None of the failed attempts above may leave an I/O error behind, or a later check would take
	// it for its own.
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

TEST_F(ArchiveFilesTest, ArchiveDatShorterThanARecordStopsTheRun)
{
	WriteSettings(10);
	Write("BRISKEL/DATA/ARCUTILS.DAT", "");
	// The call does not return here but ends the program, so it runs inside RunToEnd, which hands
	// back the exit code and the output. Ten bytes hold the whole path, yet a partial record is
	// still an error and not a missing file.
	const testsupport::Ended e = RunToEnd([] { ArchiverFilesPresent(); });
	EXPECT_EQ(e.exit_code, 100);
	EXPECT_NE(e.out.find("Runtime error 100 at 0003:"), std::string::npos) << e.out;
}

TEST_F(ArchiveFilesTest, DetectsTheTypeOfAFileOfAtLeastSevenBytes)
{
	Write("SIX.BIN", "PK\x03\x04\x00\x00");
	Write("SEVEN.BIN", std::string("PK\x03\x04\x00\x00\x00", 7));
	Write("TEXT.TXT", "NODEDIFF text");
	Write("long name.zip", std::string("PK\x03\x04\x00\x00\x00", 7));
	EXPECT_EQ(DetectArchiveType("C:\\SIX.BIN"), "");
	EXPECT_EQ(DetectArchiveType("C:\\SEVEN.BIN"), "ZIP");
	EXPECT_EQ(DetectArchiveType("C:\\TEXT.TXT"), "");
	EXPECT_EQ(DetectArchiveType("C:\\MISSING.ZIP"), "");
	// The DOS short name of "long name.zip": the space is dropped, six letters are kept and ~1 is
	// added.
	EXPECT_EQ(DetectArchiveType("C:\\LONGNA~1.ZIP"), "ZIP");
	EXPECT_EQ(rtl::PendingIoError(), 0);
}

} // namespace
