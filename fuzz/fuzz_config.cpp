// The configuration reader over a KORVEL.CFG made of the input, on a scratch drive. What
// must hold: the file is read; the tables never hold more sections or processors than
// they have room for; section names are file names; the directories it makes stay on the
// drive; a configuration that can drive a run has a section, makes the work directory and
// makes no directory from a value with a control character and searches no pattern with
// one; one that cannot makes no directory at all; nothing is left pending. Each line of
// the input is also read as a line of KORVEL.REF and KORVEL.LAT, the inbound files a run
// remembers: one that is taken names a file, no path or pattern, and is written back as it
// was read.
#include "auto/config.h"
#include "auto/seen.h"
#include "fuzz/support/scratch.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{

bool HoldsBackslash(std::string_view text)
{
	return text.find('\\') != std::string_view::npos;
}

bool HoldsControl(std::string_view text)
{
	return std::any_of(text.begin(), text.end(), [](char c) {
		return static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) == 0x7F;
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const fuzzsupport::Session session;
	fuzzsupport::EmptyDrive('C');
	fuzzsupport::EmptyDrive('D');
	fuzzsupport::WriteHostFile('C', "KORVEL.CFG",
	                           std::string_view(reinterpret_cast<const char *>(data), size));

	const ConfigRead read = ReadConfiguration();
	FUZZ_CHECK(read != ConfigRead::NotFound, "KORVEL.CFG is read");
	FUZZ_CHECK(rtl::PendingIoError() == 0, "no I/O error is left pending");
	FUZZ_CHECK(HomeDir == "C:" && WorkDir == "C:\\!99", "home " + HomeDir.str());
	FUZZ_CHECK(SectionCount <= MaxSections, std::to_string(SectionCount) + " sections");
	FUZZ_CHECK(ProcessorCount <= MaxProcessors, std::to_string(ProcessorCount) + " processors");
	for (uint16_t i = 0; i < SectionCount; ++i) {
		const DiffSectionRecord &section = DiffSection[i];
		FUZZ_CHECK(!HoldsBackslash(section.InboundName.view()) &&
		               !HoldsBackslash(section.TargetList.view()),
		           "section " + std::to_string(i) + " names a file, not a path");
	}
	FUZZ_CHECK(fuzzsupport::OutsideUntouched(), "directories are made on the drives only");
	const std::vector<std::string> top = fuzzsupport::ListHostDir('C');
	const bool work_dir_made = std::find(top.begin(), top.end(), "!99") != top.end();
	if (read == ConfigRead::Read) {
		FUZZ_CHECK(work_dir_made, "the work directory is made");
		FUZZ_CHECK(SectionCount > 0, "a usable configuration has a section");
		FUZZ_CHECK(!HoldsControl(InboundDir.view()) && !HoldsControl(NodelistDir.view()),
		           "no directory is made from a value with a control character");
		for (uint16_t i = 0; i < SectionCount; ++i) {
			FUZZ_CHECK(!HoldsControl(DiffSection[i].InboundName.view()),
			           "no pattern with a control character is searched");
		}
	} else {
		FUZZ_CHECK(top == std::vector<std::string>{"KORVEL.CFG"},
		           "a configuration that cannot drive a run makes no directory");
	}
	const std::string_view text(reinterpret_cast<const char *>(data), size);
	for (std::size_t at = 0; at <= text.size();) {
		const std::size_t end = std::min(text.find('\n', at), text.size());
		const std::string_view line = text.substr(at, std::min<std::size_t>(end - at, 255));
		SeenFile file;
		if (ParseSeenLine(line, file)) {
			FUZZ_CHECK(!HoldsBackslash(file.name.view()) &&
			               file.name.view().find_first_of("/:*? ") == std::string_view::npos &&
			               !HoldsControl(file.name.view()),
			           "a remembered file's name is a file name");
			SeenFile again;
			FUZZ_CHECK(ParseSeenLine(SeenLine(file).view(), again) &&
			               again.name == file.name && again.size == file.size &&
			               again.date_time == file.date_time,
			           "a remembered file's line is written back as it was read");
		}
		at = end + 1;
	}
	return 0;
}
