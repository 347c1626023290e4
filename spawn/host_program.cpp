#include "spawn/host_program.h"

#include "platform/dos/dos.h"
#include "platform/dos/program.h"
#include "platform/host/search.h"
#include "spawn/path_search.h"

namespace
{

// Where host programs are looked for when the environment has no PATH at all (a job
// started with a bare environment): the system's own directories, as a POSIX shell
// searches them then.
constexpr std::string_view DefaultHostPath = "/usr/local/bin:/usr/bin:/bin";

// The host PATH, whole (it may be longer than a DOS variable holds).
std::string HostPathValue()
{
	for (const std::string &entry : platform::Environment()) {
		if (entry.rfind("PATH=", 0) == 0) {
			return entry.substr(5);
		}
	}
	return std::string(DefaultHostPath);
}

// The name's extension, when it is .EXE or .COM in any letter case.
bool HasDosProgramExtension(std::string_view name)
{
	if (name.size() <= 4 || name[name.size() - 4] != '.') {
		return false;
	}
	std::string ext(name.substr(name.size() - 3));
	for (char &c : ext) {
		c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
	}
	return ext == "EXE" || ext == "COM";
}

} // namespace

std::vector<std::string> HostPathEntries(std::string_view path_value)
{
	std::vector<std::string> entries;
	std::size_t start = 0;
	for (std::size_t i = 0; i <= path_value.size(); ++i) {
		if (i == path_value.size() || path_value[i] == ':') {
			const std::string_view entry = path_value.substr(start, i - start);
			// Relative entries (an empty one is the current directory) would run what
			// an inbound archive left in the work directory.
			if (!entry.empty() && entry.front() == '/') {
				entries.emplace_back(entry);
			}
			start = i + 1;
		}
	}
	return entries;
}

std::string FindHostProgram(std::string_view name)
{
	const std::size_t cut = name.find_last_of("\\/:");
	const std::string_view dir =
	    cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1);
	const std::string_view base = name.substr(dir.size());
	if (base.empty()) {
		return {};
	}
	std::vector<std::string> names{std::string(base)};
	if (HasDosProgramExtension(base)) {
		names.emplace_back(base.substr(0, base.size() - 4));
	}
	std::vector<std::string> dirs;
	if (dir.empty()) {
		dirs = HostPathEntries(HostPathValue());
	} else {
		const dos::Result<std::string> host = dos::HostPathOf(dir);
		if (!host.ok()) {
			return {};
		}
		dirs.push_back(host.value);
	}
	// The usual spellings along the whole PATH before any directory is read through for
	// another: /usr/bin holds thousands of entries, and most directories before it some.
	for (const platform::Spellings spellings :
	     {platform::Spellings::GivenOrLower, platform::Spellings::Any}) {
		for (const std::string &d : dirs) {
			for (const std::string &n : names) {
				std::string found = platform::FindHostExecutable(d, n, spellings);
				if (!found.empty()) {
					return found;
				}
			}
		}
	}
	return {};
}

ProgramFound FindCommandProgram(std::string_view command_name)
{
	ProgramFound p;
	p.name = String255(command_name);
	p.found = command_name.size() <= p.name.capacity ? FindProgram(p.name) : 0;
	if (p.found == 2) {
		return p;
	}
	if (p.found == 1) {
		const dos::Result<std::string> h = dos::HostPathOf(p.name.view());
		p.host = h.ok() ? h.value : std::string();
	}
	if (p.host.empty()) {
		p.host = FindHostProgram(command_name);
	}
	return p;
}
