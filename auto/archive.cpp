#include "auto/archive.h"

#include "fileutil/files.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <string_view>

uint8_t ArchiverSettings[archive_dat::RecordSize] = {};

namespace
{

// A length-counted string inside a record: the length byte at length_at, the characters
// after it, no more than room of them.
String255 CountedString(const uint8_t *record, std::size_t length_at, std::size_t room)
{
	const std::size_t n = std::min<std::size_t>(record[length_at], room);
	return String255(
	    std::string_view(reinterpret_cast<const char *>(record + length_at + 1), n));
}

struct Signature {
	const char *type;
	std::size_t offset; // first byte tested
	std::string_view bytes;
};

// Tested in this order; the first matching row wins. The LZH row tests bytes 3 and 4
// only, so it comes after the rows whose first bytes decide.
constexpr Signature Signatures[] = {
    {"RAR", 0, std::string_view("Rar!\x1A\x07\x00", 7)},
    {"ZIP", 0, "PK"},
    {"ARJ", 0, "\x60\xEA"},
    {"LZH", 3, "lh"},
    {"ZOO", 0, "ZOO"},
    {"ARC", 0, "\x1A\x08"},
    {"PAK", 0, "\x1A\x0B"},
};

} // namespace

String255 ArchiverPathOf(const uint8_t (&settings)[archive_dat::RecordSize])
{
	return CountedString(settings, archive_dat::PathLength, archive_dat::MaxPath);
}

String255 ArchiveTypeOf(const uint8_t (&definition)[arcutils_dat::RecordSize])
{
	return CountedString(definition, arcutils_dat::TypeLength, arcutils_dat::MaxType);
}

String255 ExtractCommandOf(const uint8_t (&definition)[arcutils_dat::RecordSize])
{
	return CountedString(definition, arcutils_dat::CommandLength, arcutils_dat::MaxCommand);
}

ShortString<3> ArchiveTypeOfBytes(const uint8_t (&bytes)[SignatureLength])
{
	const std::string_view head(reinterpret_cast<const char *>(bytes), SignatureLength);
	for (const Signature &s : Signatures) {
		if (head.substr(s.offset, s.bytes.size()) == s.bytes) {
			return ShortString<3>(s.type);
		}
	}
	return {};
}

bool ArchiverFilesPresent()
{
	bool result = true;
	rtl::File settings;
	rtl::Assign(settings, ArchiveDatName);
	rtl::Reset(settings, archive_dat::RecordSize);
	if (rtl::TakeIoError() != 0) {
		result = false;
	} else {
		rtl::BlockRead(settings, ArchiverSettings, 1);
		rtl::CheckIo();
		rtl::Close(settings);
		rtl::CheckIo();
	}
	if (!FileIsPresent(ArcUtilsDatName)) {
		result = false;
	}
	return result;
}

ShortString<3> DetectArchiveType(String255 path)
{
	uint8_t head[SignatureLength] = {};
	if (!FileIsPresent(path)) {
		return {};
	}
	rtl::File f;
	rtl::Assign(f, path.view());
	rtl::Reset(f, 1);
	rtl::CheckIo();
	const uint32_t size = rtl::FileSize(f);
	rtl::CheckIo();
	if (size < SignatureLength) {
		rtl::Close(f);
		rtl::CheckIo();
		return {};
	}
	rtl::BlockRead(f, head, SignatureLength);
	rtl::CheckIo();
	rtl::Close(f);
	rtl::CheckIo();
	return ArchiveTypeOfBytes(head);
}

String255 ExtractionCommandLine(const String255 &archiver_path, const String255 &extract_command,
                                const String255 &work_dir, const String255 &archive_name)
{
	return archiver_path + extract_command + " " + work_dir + "\\" + archive_name + " *.* >NUL";
}
