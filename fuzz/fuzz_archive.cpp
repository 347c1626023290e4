// Archive recognition and the archiver records. Input: a file's bytes. What must hold:
// DetectArchiveType of the file on a scratch drive equals a reference of the signature
// table (empty for fewer than seven bytes; RAR 5 needs eight); the same bytes read as an
// ARCUTILS.DAT and an ARCHIVE.DAT record give members of the length their length byte says, cut to
// the record's room, with the record's own bytes; the extraction command line built from them never
// exceeds 255 characters and begins with the path and the command while they fit; a name made of
// the first bytes is an archive's name when its extension is a letter and two digits; nothing is
// left pending.
#include "auto/archive.h"
#include "fileutil/strings.h"
#include "fuzz/support/scratch.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// The signature table, written out rule by rule.
std::string ReferenceType(std::string_view b)
{
	if (b.size() < MinimumArchiveSize) {
		return "";
	}
	const auto at = [&](std::size_t i) { return static_cast<uint8_t>(b[i]); };
	if (b.substr(0, 7) == std::string_view("Rar!\x1A\x07\x00", 7) ||
	    b.substr(0, 8) == std::string_view("Rar!\x1A\x07\x01\x00", 8)) {
		return "RAR";
	}
	if (at(0) == 0x50 && at(1) == 0x4B) {
		return "ZIP";
	}
	if (at(0) == 0x60 && at(1) == 0xEA) {
		return "ARJ";
	}
	if (at(3) == 0x6C && at(4) == 0x68) {
		return "LZH";
	}
	if (b.substr(0, 3) == "ZOO") {
		return "ZOO";
	}
	if (at(0) == 0x1A && at(1) >= 0x01 && at(1) <= 0x09) {
		return "ARC";
	}
	if (at(0) == 0x1A && (at(1) == 0x0A || at(1) == 0x0B)) {
		return "PAK";
	}
	return "";
}

bool HoldsBackslash(std::string_view text)
{
	return text.find('\\') != std::string_view::npos;
}

// A record of size bytes from the input, padded with zeros.
template <std::size_t N> void Record(std::string_view bytes, uint8_t (&record)[N])
{
	std::memset(record, 0, N);
	std::memcpy(record, bytes.data(), std::min(bytes.size(), N));
}

void CheckMember(const String255 &member, const uint8_t *record, std::size_t length_at,
                 std::size_t room, const char *what)
{
	const std::size_t want = std::min<std::size_t>(record[length_at], room);
	FUZZ_CHECK(member.size() == want, std::string(what) + " has " +
	                                      std::to_string(member.size()) + " characters, not " +
	                                      std::to_string(want));
	FUZZ_CHECK(std::memcmp(member.view().data(), record + length_at + 1, want) == 0,
	           std::string(what) + " holds the record's bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const std::string_view bytes(reinterpret_cast<const char *>(data), size);
	const fuzzsupport::Session session;
	fuzzsupport::EmptyDrive('C');
	fuzzsupport::WriteHostFile('C', "INBOUND.BIN", bytes);
	rtl::FileOpenMode = 66;

	const ShortString<3> type = DetectArchiveType("C:\\INBOUND.BIN");
	FUZZ_CHECK(type == ReferenceType(bytes), "type " + type.str() + " for the file");
	FUZZ_CHECK(rtl::PendingIoError() == 0, "no I/O error is left pending");

	uint8_t definition[arcutils_dat::RecordSize];
	uint8_t settings[archive_dat::RecordSize];
	Record(bytes, definition);
	Record(bytes, settings);
	const String255 archive_type = ArchiveTypeOf(definition);
	const String255 command = ExtractCommandOf(definition);
	const String255 path = ArchiverPathOf(settings);
	CheckMember(archive_type, definition, arcutils_dat::TypeLength, arcutils_dat::MaxType,
	            "ArchiveType");
	CheckMember(command, definition, arcutils_dat::CommandLength, arcutils_dat::MaxCommand,
	            "ExtractCommand");
	CheckMember(path, settings, archive_dat::PathLength, archive_dat::MaxPath, "ArchiverPath");

	const String255 line =
	    ExtractionCommandLine(path, command, "C:\\FIDO\\!99", "NODEDIFF.A12");
	const std::string whole =
	    path.str() + command.str() + " C:\\FIDO\\!99\\NODEDIFF.A12 *.* >NUL";
	FUZZ_CHECK(line.view() == std::string_view(whole).substr(0, 255),
	           "the command line is its parts, cut at 255");

	// The first bytes as a file name: an archive's name is a name whose extension (after
	// its first ".") is a letter and two digits.
	const std::string name(bytes.substr(0, 12));
	const std::size_t dot = name.find('.');
	const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
	const auto digit = [](char c) { return c >= '0' && c <= '9'; };
	const bool archive_name = ext.size() == 3 && std::isalpha(static_cast<uint8_t>(ext[0])) &&
	                          digit(ext[1]) && digit(ext[2]);
	FUZZ_CHECK(HasArchiveName(String255(name)) == archive_name || HoldsBackslash(name),
	           "an archive's name for \"" + name + "\"");
	return 0;
}
