// Archive recognition and the bulletin board's archiver definitions: the presence test of
// its two data files, the type of an archive from its first bytes, the two records read
// from the data files and the extraction command line built from them.
#pragma once

#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>

// The bulletin board's data files, resolved on the current drive at the moment of use.
constexpr const char *ArchiveDatName = "\\BRISKEL\\DATA\\ARCHIVE.DAT";
constexpr const char *ArcUtilsDatName = "\\BRISKEL\\DATA\\ARCUTILS.DAT";

// ARCHIVE.DAT: records of 46 bytes, of which only the first is read.
namespace archive_dat
{
constexpr std::size_t RecordSize = 46;
constexpr std::size_t PathLength = 4; // 1 byte: length of ArchiverPath
constexpr std::size_t PathChars = 5;  // the characters of ArchiverPath
constexpr std::size_t MaxPath = 41;   // room for the characters in the record
} // namespace archive_dat

// ARCUTILS.DAT: a sequence of 168-byte archiver definitions.
namespace arcutils_dat
{
constexpr std::size_t RecordSize = 168;
constexpr std::size_t TypeLength = 0;     // 1 byte: length of ArchiveType
constexpr std::size_t TypeChars = 1;      // the characters of ArchiveType
constexpr std::size_t MaxType = 85;       // room for them before the command
constexpr std::size_t CommandLength = 86; // 1 byte: length of ExtractCommand
constexpr std::size_t CommandChars = 87;  // the characters of ExtractCommand
constexpr std::size_t MaxCommand = 81;    // room for them to the record's end
} // namespace arcutils_dat

constexpr std::size_t SignatureLength = 8;    // bytes DetectArchiveType looks at
constexpr std::size_t MinimumArchiveSize = 7; // a shorter file is never an archive

// The first ARCHIVE.DAT record, loaded by ArchiverFilesPresent for the rest of the run.
extern uint8_t ArchiverSettings[archive_dat::RecordSize];

// The members read from the records, at their byte offsets. A length byte larger than
// the record's room for the characters is cut to that room.
String255 ArchiverPathOf(const uint8_t (&settings)[archive_dat::RecordSize]);
String255 ArchiveTypeOf(const uint8_t (&definition)[arcutils_dat::RecordSize]);
String255 ExtractCommandOf(const uint8_t (&definition)[arcutils_dat::RecordSize]);

// The archive type the first length bytes of a file show (at most SignatureLength), by
// the signature table in its order: RAR (version 4, then version 5), ZIP, ARJ, LZH, ZOO,
// ARC (methods 01h to 09h), PAK (0Ah and 0Bh); empty when none matches. A row matches only
// when all of its bytes lie within length.
ShortString<3> ArchiveTypeOfBytes(const uint8_t (&bytes)[SignatureLength], std::size_t length);

// True when ARCHIVE.DAT opens (for reading and writing) and ARCUTILS.DAT exists; the
// first ARCHIVE.DAT record is then in ArchiverSettings. A read error, or an ARCHIVE.DAT
// shorter than one record, stops the program with the run-time error report.
bool ArchiverFilesPresent();

// The type of the file at path; empty when it is missing, shorter than seven bytes or
// of no known type. A failure to open or read a file that exists returns empty with the
// error pending.
ShortString<3> DetectArchiveType(String255 path);

// The archiver's command line for an archive in the work directory, cut at 255
// characters: the archiver path, the extraction command, a blank, the archive's full
// path, and " *.* >NUL" (every member, the archiver's screen output to the null device).
String255 ExtractionCommandLine(const String255 &archiver_path, const String255 &extract_command,
                                const String255 &work_dir, const String255 &archive_name);
