// The record of late nodediffs kept in the inbound directory: KORVEL.LAT in the home.
#include "auto/late.h"

#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/replace.h"
#include "fileutil/strings.h"
#include "platform/rtl/rtl.h"
#include "runlog/runlog.h"

#include <charconv>
#include <string>
#include <string_view>

namespace
{

struct LateFile {
	ShortString<12> name;
	uint32_t size = 0;
	uint32_t date_time = 0;
};

// As KORVEL.LAT held them at the start of the run, and what this run keeps.
LateFile Known[MaxLateFiles];
std::size_t KnownCount = 0;
bool KnownRead = false;
LateFile Kept[MaxLateFiles];
std::size_t KeptCount = 0;

String255 RecordPath()
{
	return InDirectory(HomeDir, String255("KORVEL.LAT"));
}

// One line of the record; false for a line that is not one (it is left out).
bool ParseLine(std::string_view line, LateFile &f)
{
	const std::size_t a = line.find(' ');
	const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
	if (b == std::string_view::npos || a == 0 || a > 12) {
		return false;
	}
	const std::string_view size = line.substr(a + 1, b - a - 1);
	const std::string_view time = line.substr(b + 1);
	const auto s = std::from_chars(size.data(), size.data() + size.size(), f.size);
	const auto t = std::from_chars(time.data(), time.data() + time.size(), f.date_time, 16);
	if (s.ec != std::errc() || s.ptr != size.data() + size.size() || t.ec != std::errc() ||
	    t.ptr != time.data() + time.size() || size.empty() || time.empty()) {
		return false;
	}
	f.name = ShortString<12>(line.substr(0, a));
	return true;
}

void ReadKnown()
{
	if (KnownRead) {
		return;
	}
	KnownRead = true;
	rtl::TextFile f;
	rtl::Assign(f, RecordPath().view());
	rtl::Reset(f);
	if (rtl::TakeIoError() != 0) {
		return;
	}
	String255 line;
	while (!rtl::Eof(f) && rtl::PendingIoError() == 0 && KnownCount < MaxLateFiles) {
		rtl::ReadLn(f, line);
		if (ParseLine(line.view(), Known[KnownCount])) {
			++KnownCount;
		}
	}
	rtl::Close(f);
	rtl::TakeIoError();
}

void Keep(const LateFile &f)
{
	for (std::size_t i = 0; i < KeptCount; ++i) {
		if (Kept[i].name == f.name) {
			Kept[i] = f;
			return;
		}
	}
	if (KeptCount < MaxLateFiles) {
		Kept[KeptCount++] = f;
	}
}

std::string LineOf(const LateFile &f)
{
	return f.name.str() + " " + std::to_string(f.size) + " " + HexLong(f.date_time).str() +
	       "\r\n";
}

} // namespace

bool PassOverNotNeeded(const DiffSectionRecord &section, const dos::SearchRecord &inbound)
{
	if (section.KillDiff) {
		return false;
	}
	ReadKnown();
	const ShortString<12> name = inbound.Name();
	for (std::size_t i = 0; i < KnownCount; ++i) {
		const LateFile &f = Known[i];
		if (f.name == name && f.size == inbound.Size() &&
		    f.date_time == inbound.DateTime()) {
			Keep(f);
			LogLine(LogMark::Detail, "passed over " + name.str() + " in " +
			                             ShownPath(InboundDir) +
			                             ": not needed, as an earlier run said");
			return true;
		}
	}
	return false;
}

void RememberNotNeeded(const String255 &inbound_name)
{
	dos::SearchRecord r;
	if (dos::FindFirst((InboundDir + "\\" + inbound_name).view(), dos::FileSearchMask, r) !=
	    dos::Error::None) {
		return;
	}
	LateFile f;
	f.name = r.Name();
	f.size = r.Size();
	f.date_time = r.DateTime();
	Keep(f);
	LogLine(LogMark::Detail, "kept " + inbound_name.str() + " in " + ShownPath(InboundDir) +
	                             ": not needed; not said again while it stays as it is");
}

void SaveNotNeeded()
{
	ReadKnown();
	const String255 path = RecordPath();
	if (KeptCount == 0) {
		if (KnownCount > 0) {
			DeleteMatching(path);
		}
		return;
	}
	std::string text;
	for (std::size_t i = 0; i < KeptCount; ++i) {
		text += LineOf(Kept[i]);
	}
	rtl::File file;
	String255 temp;
	bool saved = CreateReplacement(path, file, temp) == ReplaceStart::Started;
	if (saved) {
		rtl::BlockWrite(file, text.data(), static_cast<uint32_t>(text.size()));
		saved = rtl::PendingIoError() == 0 && CloseReplacement(file) &&
		        RenameReplacement(temp, path);
	}
	if (!saved) {
		const uint16_t error = rtl::TakeIoError();
		DropReplacement(file, temp);
		rtl::TakeIoError();
		LogLine(LogMark::Warning, ShownPath(path) + " cannot be written (DOS error " +
		                              std::to_string(error) +
		                              "): its late nodediffs will be said again");
	}
}
