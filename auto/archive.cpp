#include "auto/archive.h"

#include "fileutil/files.h"
#include "fileutil/strings.h"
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
	uint8_t last_up_to = 0; // when set, the last byte tested may be anything from its
	                        // value in `bytes` up to this one
};

// Tested in this order; the first matching row wins. The LZH row tests bytes 3 and 4
// only, so it comes after the rows whose first bytes decide. ARC's second byte is the
// method of its first member (01h to 09h); PAK writes its own methods 0Ah and 0Bh.
constexpr Signature Signatures[] = {
    {"RAR", 0, std::string_view("Rar!\x1A\x07\x00", 7)},
    {"RAR", 0, std::string_view("Rar!\x1A\x07\x01\x00", 8)},
    {"ZIP", 0, "PK"},
    {"ARJ", 0, "\x60\xEA"},
    {"LZH", 3, "lh"},
    {"ZOO", 0, "ZOO"},
    {"ARC", 0, "\x1A\x01", 0x09},
    {"PAK", 0, "\x1A\x0A", 0x0B},
};

bool Matches(const Signature &s, std::string_view head)
{
	if (s.offset + s.bytes.size() > head.size()) {
		return false;
	}
	const std::string_view tested = head.substr(s.offset, s.bytes.size());
	if (s.last_up_to == 0) {
		return tested == s.bytes;
	}
	const std::size_t last = s.bytes.size() - 1;
	const auto byte = static_cast<uint8_t>(tested[last]);
	return tested.substr(0, last) == s.bytes.substr(0, last) &&
	       byte >= static_cast<uint8_t>(s.bytes[last]) && byte <= s.last_up_to;
}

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

ShortString<3> ArchiveTypeOfBytes(const uint8_t (&bytes)[SignatureLength], std::size_t length)
{
	const std::string_view head(reinterpret_cast<const char *>(bytes),
	                            std::min(length, SignatureLength));
	for (const Signature &s : Signatures) {
		if (Matches(s, head)) {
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
	if (rtl::PendingIoError() != 0) {
		return {};
	}
	uint32_t got = 0;
	rtl::BlockRead(f, head, SignatureLength, &got);
	const uint16_t read_error = rtl::TakeIoError();
	rtl::Close(f);
	rtl::SetIoError(read_error);
	if (rtl::PendingIoError() != 0 || got < MinimumArchiveSize) {
		return {};
	}
	return ArchiveTypeOfBytes(head, got);
}

String255 ExtractionCommandLine(const String255 &archiver_path, const String255 &extract_command,
                                const String255 &work_dir, const String255 &archive_name)
{
	return archiver_path + extract_command + " " + work_dir + "\\" + archive_name + " *.* >NUL";
}
