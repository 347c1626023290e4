// The path analysis and the program search over the sample tree. Input: a byte whose bit
// 0 asks for files only, bit 1 for the program search instead of the bare analysis, and
// bits 2 and 3 choose the current directory; then the name, and for the program search a
// NUL byte and the PATH it searches along. What must hold: the analysis gives back the
// current directory of every drive, the critical-error handler and the transfer area as
// it found them; its parts are well formed and make up the path it returns; what the
// search finds is a file on a drive.
#include "fuzz/support/scratch.h"
#include "platform/dos/dos.h"
#include "spawn/env.h"
#include "spawn/path_search.h"

#include <climits>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{

struct Place {
	uint8_t drive;
	std::string dirs[26];
	dos::CriticalHandler handler;
	dos::SearchRecord *dta;
	std::string host_cwd;
};

Place Here()
{
	Place p{dos::GetCurrentDrive(), {}, dos::GetCriticalHandler(), dos::GetDta(), {}};
	for (uint8_t d = 0; d < 26; ++d) {
		if (dos::DriveIsMapped(d)) {
			p.dirs[d] = dos::GetCurrentDirectory(static_cast<uint8_t>(d + 1)).value;
		}
	}
	char buf[PATH_MAX];
	p.host_cwd = ::getcwd(buf, sizeof buf) ? buf : "";
	return p;
}

bool Same(const Place &a, const Place &b)
{
	for (int d = 0; d < 26; ++d) {
		if (a.dirs[d] != b.dirs[d]) {
			return false;
		}
	}
	return a.drive == b.drive && a.handler == b.handler && a.dta == b.dta &&
	       a.host_cwd == b.host_cwd;
}

bool OnADrive(const String255 &dos_path)
{
	const dos::Result<std::string> host = dos::HostPathOf(dos_path.view());
	return host.ok() && (fuzzsupport::HostPathWithin(host.value, fuzzsupport::DriveRoot('C')) ||
	                     fuzzsupport::HostPathWithin(host.value, fuzzsupport::DriveRoot('D')));
}

void CheckAnalysis(const String255 &name, uint16_t mode)
{
	ShortString<2> drive;
	ShortString<66> dir;
	ShortString<8> base;
	ShortString<4> ext;
	String255 out = "unchanged";
	const int flags = AnalysePath(name, mode, drive, dir, base, ext, out);
	if (flags < 0) {
		FUZZ_CHECK(flags >= PathCriticalError, "error " + std::to_string(flags));
		FUZZ_CHECK(out.empty(), "a failed analysis empties its result");
		return;
	}
	FUZZ_CHECK(drive.size() == 2 && drive[1] == ':', "the drive is a letter and a colon");
	FUZZ_CHECK(dir.size() >= 1 && dir[0] == '\\' && dir[dir.size() - 1] == '\\',
	           "the directory is absolute and ends in a backslash: " + dir.str());
	FUZZ_CHECK(ext.empty() || ext[0] == '.', "the extension starts with its dot");
	FUZZ_CHECK(out == drive + dir + base + ext, "the parts make up " + out.str());
	if (flags & FileFound) {
		FUZZ_CHECK(!(flags & HasWildcard),
		           "a file is found only for a name without wildcards");
		FUZZ_CHECK(dos::GetAttributes(out.view()).ok(),
		           "what was found is there: " + out.str());
	}
}

void CheckSearch(String255 name)
{
	const int kind = FindProgram(name);
	FUZZ_CHECK(kind >= NoInterpreter && kind <= 3, "kind " + std::to_string(kind));
	if (kind == 1 || kind == 2) {
		FUZZ_CHECK(FileExists(name), "the program found is a file: " + name.str());
		FUZZ_CHECK(OnADrive(name), "the program found is on a drive: " + name.str());
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 1) {
		return 0;
	}
	const fuzzsupport::Session session;
	static const bool tree_made = (fuzzsupport::MakeSampleTree(), true);
	(void)tree_made;

	static const std::string starts[] = {
	    "C:\\", "C:\\FIDO", "C:" + std::string(fuzzsupport::SampleDeepDir), "D:\\SUB"};
	const std::string &start = starts[(data[0] >> 2) & 3];
	FUZZ_CHECK(dos::ChangeDirectory(start) == dos::Error::None, "the start directory exists");
	FUZZ_CHECK(dos::SetCurrentDrive(static_cast<uint8_t>(start[0] - 'A')) == dos::Error::None,
	           "the start drive exists");

	const fuzzsupport::Split input = fuzzsupport::SplitAt(data + 1, size - 1, '\0');
	const String255 name(input.first);
	const Place before = Here();
	if (data[0] & 0x02) {
		const String255 path_entry = "PATH=" + String255(input.second);
		const String255 *const table[] = {&path_entry};
		InstallEnvTable(table, 1);
		CheckSearch(name);
		RemoveEnvTable();
	} else {
		CheckAnalysis(name, data[0] & FilesOnly);
	}
	FUZZ_CHECK(Same(before, Here()),
	           "the analysis leaves drives, directories and handlers as they were");
	FUZZ_CHECK(fuzzsupport::OutsideUntouched(), "nothing changes outside the drives");
	return 0;
}
