// The DOS path resolver and the services over it, on the sample tree. Input: lines, each
// an operation letter and a DOS path: r resolve, c change directory, d select the drive
// of the next byte, f search with every attribute, o open and close, a attributes,
// m make a directory, w create and close, x delete, R remove a directory. What must
// hold: every path resolves below the root of the drive it names; the host's current
// directory stays on the current drive; a search shows only DOS names; nothing beside the
// drives is created, changed or removed.
#include "fuzz/support/scratch.h"
#include "platform/dos/dos.h"

#include <climits>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{

constexpr int MaxOperations = 24;
constexpr int MaxEntries = 64; // entries read from one search

// The root of the drive a DOS path names, empty for a drive the tree does not have. The
// path ends at a NUL byte, as DOS reads it.
std::string RootOf(std::string_view path)
{
	path = path.substr(0, path.find('\0'));
	char letter = static_cast<char>('A' + dos::GetCurrentDrive());
	if (path.size() >= 2 && path[1] == ':') {
		letter = static_cast<char>(path[0] & ~0x20);
	}
	return letter == 'C' || letter == 'D' ? fuzzsupport::DriveRoot(letter) : std::string();
}

void CheckResolved(std::string_view path)
{
	const dos::Result<std::string> host = dos::HostPathOf(path);
	if (!host.ok()) {
		return;
	}
	const std::string root = RootOf(path);
	FUZZ_CHECK(!root.empty(), "only the drives of the tree resolve: " + std::string(path));
	FUZZ_CHECK(fuzzsupport::HostPathWithin(host.value, root),
	           "\"" + std::string(path) + "\" resolves to " + host.value);
}

void CheckHostCwd()
{
	char buf[PATH_MAX];
	const std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "";
	const char letter = static_cast<char>('A' + dos::GetCurrentDrive());
	FUZZ_CHECK(letter >= 'C' && letter <= 'E', "the current drive is a mapped one");
	if (letter == 'E') {
		return; // a drive that is not ready may be selected; the host stays where it was
	}
	FUZZ_CHECK(fuzzsupport::HostPathWithin(cwd, fuzzsupport::DriveRoot(letter)),
	           "the host's current directory " + cwd + " is on the current drive");
}

void CheckSearch(std::string_view pattern)
{
	dos::SearchRecord record;
	dos::Error found = dos::FindFirst(pattern, dos::AnyEntryMask, record);
	for (int n = 0; found == dos::Error::None && n < MaxEntries; ++n) {
		const std::string name = record.Name().str();
		FUZZ_CHECK(name == "." || name == ".." || dos::IsValidShortName(name),
		           "a search shows DOS names only: " + name);
		found = dos::FindNext(record);
	}
}

// Runs one operation; true when it changed the tree.
bool Run(char operation, std::string_view path)
{
	switch (operation) {
	case 'c':
		dos::ChangeDirectory(path);
		return false;
	case 'd':
		dos::SetCurrentDrive(
		    static_cast<uint8_t>(path.empty() ? 0 : static_cast<uint8_t>(path[0]) % 26));
		return false;
	case 'f':
		CheckSearch(path);
		return false;
	case 'o':
		if (const auto opened = dos::Open(path, dos::open_mode::Read); opened.ok()) {
			dos::Close(opened.value);
		}
		return false;
	case 'a':
		dos::GetAttributes(path);
		return false;
	case 'm':
		return dos::MakeDirectory(path) == dos::Error::None;
	case 'w':
		if (const auto created = dos::Create(path, 0); created.ok()) {
			dos::Close(created.value);
			return true;
		}
		return false;
	case 'x':
		return dos::Delete(path) == dos::Error::None;
	case 'R':
		return dos::RemoveDirectory(path) == dos::Error::None;
	default:
		return false;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const fuzzsupport::Session session;
	static bool tree_changed = true;
	if (tree_changed) {
		fuzzsupport::MakeSampleTree();
		tree_changed = false;
	}
	std::string_view rest(reinterpret_cast<const char *>(data), size);
	for (int n = 0; n < MaxOperations && !rest.empty(); ++n) {
		const std::size_t end = std::min(rest.find('\n'), rest.size());
		const std::string_view line = rest.substr(0, end);
		rest.remove_prefix(std::min(end + 1, rest.size()));
		if (line.empty()) {
			continue;
		}
		const std::string_view path = line.substr(1);
		tree_changed = Run(line[0], path) || tree_changed;
		CheckResolved(path);
		CheckHostCwd();
	}
	FUZZ_CHECK(fuzzsupport::OutsideUntouched(), "nothing changes outside the drives");
	return 0;
}
