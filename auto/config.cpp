#include "auto/config.h"

#include "auto/remove_tree.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/rtl/rtl.h"
#include "runlog/lines.h"
#include "runlog/runlog.h"

#include <string>
#include <string_view>

String255 HomeDir;
String255 WorkDir;
String255 InboundDir;
String255 ProcessorCommands[MaxProcessors];
uint16_t ProcessorCount = 0;
DiffSectionRecord DiffSection[MaxSections];
uint16_t SectionCount = 0;

namespace
{

constexpr std::string_view ConfigName = "KORVEL.CFG";

// Every keyword of the file, at the top level and in sections.
constexpr std::string_view Keywords[] = {"INBOUND",     "NODELIST",   "PROCESSOR", "NODEDIFF",
                                         "DIFFFILE",    "TARGETLIST", "COPYTO",    "KILLDIFF",
                                         "KILLOLDLIST", "VERIFY"};

uint32_t LineNumber = 0;   // of the line read last
uint32_t OverflowLine = 0; // of the first NODEDIFF= block beyond the table's room
bool InboundSeen = false;  // an INBOUND= line was read
bool NodelistSeen = false; // a NODELIST= line was read

// A light-red line about the file, the colour set back to light grey after it; the run
// log has it as a failure, or as a warning.
void ConfigLine(const std::string &text, LogMark mark = LogMark::Failure)
{
	if (mark == LogMark::Warning) {
		WarningLine("  KORVEL.CFG: " + text, true);
	} else {
		ErrorLine("  KORVEL.CFG: " + text);
	}
}

// Warns of a line of the form WORD=value whose word is no keyword: a misspelt key
// would otherwise be ignored without a word. Other lines (comments) stay silent.
void WarnOfUnknownKey(const String255 &line)
{
	const std::string text = TrimLeadingSpaces(UpperCase(line)).str();
	std::size_t end = 0;
	while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') ||
	                             (end > 0 && ((text[end] >= '0' && text[end] <= '9') ||
	                                          text[end] == '_' || text[end] == '-')))) {
		++end;
	}
	std::size_t at = end;
	while (at < text.size() && text[at] == ' ') {
		++at;
	}
	if (end == 0 || at >= text.size() || text[at] != '=') {
		return;
	}
	const std::string_view word = std::string_view(text).substr(0, end);
	for (const std::string_view keyword : Keywords) {
		if (word == keyword) {
			return;
		}
	}
	ConfigLine("line " + std::to_string(LineNumber) + ": unknown key " + std::string(word) +
	               "= ignored.",
	           LogMark::Warning);
}

// True when the text holds a control character: such a value never names a directory.
bool HoldsControl(const String255 &text)
{
	for (const char c : text.view()) {
		if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) == 0x7F) {
			return true;
		}
	}
	return false;
}

// Says what keeps the configuration from driving a run; false when it says anything.
bool Usable()
{
	bool usable = true;
	const auto problem = [&](const std::string &text) {
		ConfigLine(text);
		usable = false;
	};
	if (!InboundSeen) {
		problem("no INBOUND= line: the inbound directory is not set!");
	} else if (HoldsControl(InboundDir)) {
		problem("INBOUND= holds a control character!");
	}
	if (!NodelistSeen) {
		problem("no NODELIST= line: the nodelist directory is not set!");
	} else if (HoldsControl(NodelistDir)) {
		problem("NODELIST= holds a control character!");
	}
	if (SectionCount == 0) {
		problem("no NODEDIFF= section: nothing to do!");
	}
	if (OverflowLine != 0) {
		problem("line " + std::to_string(OverflowLine) + ": more than " +
		        std::to_string(MaxSections) + " NODEDIFF= sections!");
	}
	for (uint16_t i = 0; i < SectionCount; ++i) {
		if (HoldsControl(DiffSection[i].InboundName)) {
			problem("NODEDIFF= section " + std::to_string(i + 1) +
			        ": the pattern holds a control character!");
		}
	}
	return usable;
}

// True when text starts with key; value then holds the rest.
bool TakeKey(const String255 &text, std::string_view key, String255 &value)
{
	if (!text.view().starts_with(key)) {
		return false;
	}
	value = text.view().substr(key.size());
	return true;
}

// The text from the 0-based index on; empty past the end.
String255 From(const String255 &text, std::size_t index)
{
	return index < text.size() ? String255(text.view().substr(index)) : String255();
}

// The key form of a line: upper case, every space removed.
String255 KeyForm(const String255 &line)
{
	return RemoveSpaces(UpperCase(line));
}

// A directory value keeps no trailing backslash (only one is dropped).
String255 WithoutTrailingBackslash(String255 dir)
{
	if (!dir.empty() && dir.At(dir.size()) == '\\') {
		dir.SetLength(dir.size() - 1);
	}
	return dir;
}

void ReadLine(rtl::TextFile &file, String255 &line)
{
	rtl::ReadLn(file, line);
	rtl::CheckIo();
	++LineNumber;
}

// The PROCESSOR= line in its command form: the word, blanks, "=", blanks, then the command
// as written, its letter case and its inner and trailing spaces kept: a host program's
// arguments and host paths tell case apart. False when the word itself held spaces.
bool ProcessorValue(const String255 &line, String255 &command)
{
	String255 rest = TrimLeadingSpaces(line);
	rest = TrimLeadingSpaces(From(rest, 9)); // the word PROCESSOR
	if (rest.At(1) != '=') {
		return false;
	}
	command = TrimLeadingSpaces(From(rest, 1));
	return true;
}

// Reads the lines of a NODEDIFF= block into section, up to its ENDDIFF or the end of the
// file (a missing ENDDIFF closes the block there).
void ReadSection(rtl::TextFile &file, DiffSectionRecord &section)
{
	while (!rtl::Eof(file)) {
		String255 line;
		ReadLine(file, line);
		String255 rest = KeyForm(line);
		String255 value;
		if (TakeKey(rest, "DIFFFILE=", value)) {
			section.DiffFile = section.DiffFile || value.At(1) == 'Y';
			rest = value;
		} else if (TakeKey(rest, "TARGETLIST=", value)) {
			section.TargetList = FileNameOf(value);
			rest = value;
		} else if (TakeKey(rest, "COPYTO=", value)) {
			section.CopyTo = value;
			rest = value;
		} else if (TakeKey(rest, "KILLDIFF=", value)) {
			section.KillDiff = section.KillDiff || value.At(1) == 'Y';
			rest = value;
		} else if (TakeKey(rest, "KILLOLDLIST=", value)) {
			section.KillOldList = section.KillOldList || value.At(1) == 'Y';
			rest = value;
		} else if (TakeKey(rest, "VERIFY=", value)) {
			section.NoVerify = section.NoVerify || value.At(1) == 'N';
			rest = value;
		} else {
			WarnOfUnknownKey(line);
		}
		if (rest == "ENDDIFF") {
			return;
		}
	}
}

void ReadTopLevelLine(rtl::TextFile &file, const String255 &line)
{
	const String255 key_form = KeyForm(line);
	String255 value;
	if (TakeKey(key_form, "INBOUND=", value)) {
		InboundDir = WithoutTrailingBackslash(value);
		InboundSeen = true;
	} else if (TakeKey(key_form, "NODELIST=", value)) {
		NodelistDir = WithoutTrailingBackslash(value);
		NodelistSeen = true;
	} else if (TakeKey(key_form, "PROCESSOR=", value)) {
		String255 command;
		if (ProcessorValue(line, command) && ProcessorCount < MaxProcessors) {
			ProcessorCommands[ProcessorCount] = command;
			++ProcessorCount;
		}
	} else if (TakeKey(key_form, "NODEDIFF=", value)) {
		// A block beyond the table's room is read into a record that is then dropped.
		DiffSectionRecord overflow;
		DiffSectionRecord *section = &overflow;
		if (SectionCount < MaxSections) {
			section = &DiffSection[SectionCount];
			++SectionCount;
		} else if (OverflowLine == 0) {
			OverflowLine = LineNumber;
		}
		*section = DiffSectionRecord{};
		section->InboundName = FileNameOf(value);
		ReadSection(file, *section);
	} else {
		WarnOfUnknownKey(line);
	}
}

} // namespace

void SetHomeDir()
{
	HomeDir = DirectoryOf(rtl::ParamStr(0));
	if (!HomeDir.empty()) {
		HomeDir.SetLength(HomeDir.size() - 1);
	}
	WorkDir = HomeDir + "\\!99";
}

bool ConfigurationPresent()
{
	return FileIsPresent(ConfigName);
}

ConfigRead ReadConfiguration()
{
	SetHomeDir();
	SectionCount = 0;
	ProcessorCount = 0;
	LineNumber = 0;
	OverflowLine = 0;
	InboundSeen = false;
	NodelistSeen = false;

	rtl::TextFile file;
	rtl::Assign(file, ConfigName);
	file.line_feed_ends_line = true; // what every Linux editor writes
	rtl::Reset(file);
	if (file.mode != rtl::FileMode::Input) {
		rtl::TakeIoError();
		return ConfigRead::NotFound;
	}

	do {
		String255 line;
		ReadLine(file, line);
		ReadTopLevelLine(file, line);
	} while (!rtl::Eof(file));
	rtl::CheckIo();
	rtl::Close(file);
	rtl::CheckIo();

	if (!Usable()) {
		return ConfigRead::Unusable;
	}
	// The work directory first: when it cannot be made, nothing else has been changed.
	if (!MakeFreshDir(WorkDir)) {
		return ConfigRead::NoWorkDir;
	}
	MakeDirChain(InboundDir);
	MakeDirChain(NodelistDir);
	return ConfigRead::Read;
}
