#include "auto/refused.h"

#include "auto/config.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/rtl/rtl.h"

#include <charconv>
#include <string>

namespace
{

constexpr std::string_view RefusedFileName = "KORVEL.REF";

RefusedFile Before[MaxRefusedFiles];
std::size_t BeforeCount = 0;
bool BeforeRead = false;
RefusedFile Now[MaxRefusedFiles];
std::size_t NowCount = 0;

String255 RefusedPath()
{
	return InDirectory(HomeDir, String255(RefusedFileName));
}

// A number of at most 32 bits in decimal digits, no sign.
bool Number(std::string_view text, uint32_t &value)
{
	const char *end = text.data() + text.size();
	const std::from_chars_result r = std::from_chars(text.data(), end, value);
	return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

void ReadBefore()
{
	BeforeRead = true;
	BeforeCount = 0;
	rtl::TextFile f;
	rtl::Assign(f, RefusedPath().view());
	f.line_feed_ends_line = true;
	rtl::Reset(f);
	if (f.mode != rtl::FileMode::Input) {
		rtl::TakeIoError();
		return;
	}
	while (!rtl::Eof(f) && rtl::PendingIoError() == 0 && BeforeCount < MaxRefusedFiles) {
		String255 line;
		rtl::ReadLn(f, line);
		if (rtl::PendingIoError() == 0 && ParseRefusedLine(line.view(), Before[BeforeCount])) {
			++BeforeCount;
		}
	}
	rtl::TakeIoError();
	rtl::Close(f);
	rtl::TakeIoError();
}

} // namespace

bool ParseRefusedLine(std::string_view line, RefusedFile &file)
{
	const std::size_t first = line.find(' ');
	const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
	if (first == 0 || first > 12 || second == std::string_view::npos) {
		return false;
	}
	const std::string_view name = line.substr(0, first);
	for (const char c : name) {
		if (static_cast<uint8_t>(c) <= 0x20 || c == '\\' || c == '/' || c == ':' ||
		    c == '*' || c == '?') {
			return false;
		}
	}
	RefusedFile f;
	if (!Number(line.substr(first + 1, second - first - 1), f.size) ||
	    !Number(line.substr(second + 1), f.date_time)) {
		return false;
	}
	f.name = String255(name);
	file = f;
	return true;
}

String255 RefusedLine(const RefusedFile &file)
{
	return String255(file.name.str() + " " + std::to_string(file.size) + " " +
	                 std::to_string(file.date_time));
}

bool RefusedBefore(const dos::SearchRecord &found)
{
	if (!BeforeRead) {
		ReadBefore();
	}
	const ShortString<12> name = found.Name();
	for (std::size_t i = 0; i < BeforeCount; ++i) {
		if (Before[i].name == name && Before[i].size == found.Size() &&
		    Before[i].date_time == found.DateTime()) {
			return true;
		}
	}
	return false;
}

void NoteRefused(const dos::SearchRecord &found)
{
	if (NowCount == MaxRefusedFiles) {
		return;
	}
	for (std::size_t i = 0; i < NowCount; ++i) {
		if (Now[i].name == found.Name()) {
			return;
		}
	}
	Now[NowCount].name = found.Name();
	Now[NowCount].size = found.Size();
	Now[NowCount].date_time = found.DateTime();
	++NowCount;
}

void NoteRefused(const String255 &inbound_name)
{
	dos::SearchRecord r;
	if (NowCount < MaxRefusedFiles &&
	    dos::FindFirst((InboundDir + "\\" + inbound_name).view(), dos::FileSearchMask, r) ==
	        dos::Error::None) {
		NoteRefused(r);
	}
}

void SaveRefused()
{
	const String255 path = RefusedPath();
	if (NowCount == 0) {
		if (FileIsPresent(path)) {
			DeleteMatching(path);
		}
		return;
	}
	rtl::TextFile f;
	rtl::Assign(f, path.view());
	rtl::Rewrite(f);
	for (std::size_t i = 0; i < NowCount && rtl::PendingIoError() == 0; ++i) {
		rtl::WriteText(f, RefusedLine(Now[i]).str() + "\r\n");
	}
	rtl::TakeIoError();
	rtl::Close(f);
	rtl::TakeIoError();
}
