// The drive table: host roots, per-drive current directories, the current drive, and the
// crossing from host directories back to DOS paths.
#include "platform/dos/drives.h"

#include "platform/dos/internal.h"
#include "platform/dos/program.h"
#include "platform/host/file_system.h"

namespace dos
{
namespace internal
{

namespace
{

struct DriveTable {
	std::array<Drive, 26> drives{};
	uint8_t current = 2;
	DriveTable()
	{
		// Constructed whole: g++ 12 at -O3 misreads a literal assigned to the
		// root as an overlapping copy (-Wrestrict).
		drives[2] = Drive{true, std::string("/"), {}};
	}
};

DriveTable &Table()
{
	static DriveTable table;
	return table;
}

std::vector<std::string> SplitHost(std::string_view path)
{
	std::vector<std::string> parts;
	std::size_t start = 0;
	for (std::size_t i = 0; i <= path.size(); ++i) {
		if (i == path.size() || path[i] == '/') {
			if (i > start) {
				parts.emplace_back(path.substr(start, i - start));
			}
			start = i + 1;
		}
	}
	return parts;
}

std::string HostCwd()
{
	return platform::HostCurrentDirectory();
}

std::string RealPathOr(const std::string &path)
{
	const std::string real = platform::HostRealPath(path);
	return real.empty() ? path : real;
}

// Absolute and free of ".", "..", repeated and trailing slashes; links are not followed.
std::string NormalizeHost(std::string_view path)
{
	std::string absolute(path);
	if (absolute.empty() || absolute.front() != '/') {
		absolute = HostCwd() + "/" + absolute;
	}
	std::vector<std::string> parts;
	for (std::string &p : SplitHost(absolute)) {
		if (p == ".") {
			continue;
		}
		if (p == "..") {
			if (!parts.empty()) {
				parts.pop_back();
			}
			continue;
		}
		parts.push_back(std::move(p));
	}
	return JoinHost("/", parts);
}

// Length of root when it holds path by whole components, else npos.
std::size_t PrefixLength(const std::string &root, const std::string &path)
{
	if (root == "/") {
		return 1;
	}
	if (path.compare(0, root.size(), root) == 0 &&
	    (path.size() == root.size() || path[root.size()] == '/')) {
		return root.size();
	}
	return std::string::npos;
}

// The mapped drive whose root (as mapped, or with its links followed) is the longest
// prefix of one of the forms of a host path; rest receives the components below it.
bool FindDriveHolding(const std::vector<std::string> &forms, uint8_t &drive,
                      std::vector<std::string> &rest)
{
	std::size_t best = 0;
	bool found = false;
	for (uint8_t d = 0; d < 26; ++d) {
		const Drive &entry = Table().drives[d];
		if (!entry.mapped) {
			continue;
		}
		for (const std::string &root : {entry.root, RealPathOr(entry.root)}) {
			for (const std::string &form : forms) {
				const std::size_t n = PrefixLength(root, form);
				if (n != std::string::npos && (!found || n > best)) {
					found = true;
					best = n;
					drive = d;
					rest = SplitHost(std::string_view(form).substr(n));
				}
			}
		}
	}
	return found;
}

} // namespace

std::array<Drive, 26> &Drives()
{
	return Table().drives;
}
uint8_t &CurrentDrive()
{
	return Table().current;
}

bool DriveReady(uint8_t drive)
{
	const Drive &d = Drives()[drive];
	return d.mapped && platform::IsHostDirectory(d.root);
}

bool FollowHostCwd()
{
	const Drive &d = Drives()[CurrentDrive()];
	return platform::HostChangeDirectory(JoinHost(d.root, d.cwd)) == 0;
}

void ResetDrives()
{
	Table() = DriveTable{};
	FollowHostCwd();
}

} // namespace internal

using namespace internal;

uint8_t GetCurrentDrive()
{
	return CurrentDrive();
}

Error SetCurrentDrive(uint8_t drive)
{
	if (drive >= 26 || !Drives()[drive].mapped) {
		return Error::InvalidDrive;
	}
	CurrentDrive() = drive;
	// DOS changes drives without touching the disk; a drive that is not ready shows when
	// it is used, so a failed host change is no error here.
	FollowHostCwd();
	return Error::None;
}

bool DriveIsMapped(uint8_t drive)
{
	return drive < 26 && Drives()[drive].mapped;
}

namespace
{

// The DOS form of host components below a root, joined by backslashes: each one's name
// as its directory shows it to DOS.
std::string DosComponents(const std::string &root, const std::vector<std::string> &components)
{
	std::string out;
	std::string parent = root;
	for (const std::string &c : components) {
		if (!out.empty()) {
			out += '\\';
		}
		out += DosComponent(parent, c);
		parent = JoinHost(parent, {c});
	}
	return out;
}

} // namespace

Result<std::string> GetCurrentDirectory(uint8_t drive_number)
{
	Result<std::string> r;
	const unsigned index = drive_number == 0 ? CurrentDrive() : drive_number - 1u;
	if (index >= 26 || !Drives()[index].mapped) {
		r.error = Error::InvalidDrive;
		return r;
	}
	r.value = DosComponents(Drives()[index].root, Drives()[index].cwd);
	return r;
}

Error ChangeDirectory(std::string_view path)
{
	if (path.empty()) {
		return Error::PathNotFound;
	}
	return Guarded([&]() -> Outcome {
		Resolved res;
		if (const Outcome o = ResolveDirectory(path, res); !o.ok()) {
			return o;
		}
		if (const int err =
		        res.drive == CurrentDrive() ? platform::HostChangeDirectory(res.host) : 0;
		    err != 0) {
			const Outcome failed = FromErrno(err, IoKind::Other, res.drive);
			return failed.critical || failed.error != Error::FileNotFound
			           ? failed
			           : Outcome::Fail(Error::PathNotFound);
		}
		Drives()[res.drive].cwd = res.components;
		return Outcome::Ok();
	});
}

Result<std::string> DosPathOf(std::string_view host_path)
{
	Result<std::string> r;
	uint8_t drive = 0;
	std::vector<std::string> rest;
	if (!FindDriveHolding({NormalizeHost(host_path)}, drive, rest)) {
		r.error = Error::PathNotFound;
		return r;
	}
	r.value = std::string(1, static_cast<char>('A' + drive)) + ":\\" +
	          DosComponents(Drives()[drive].root, rest);
	return r;
}

} // namespace dos

namespace platform
{

using namespace dos::internal;

namespace
{

constexpr std::string_view DrivePrefix = "KORVEL_DRIVE_";

} // namespace

bool DriveSettingOf(std::string_view entry, char &letter, std::string_view &root)
{
	if (entry.size() < DrivePrefix.size() + 2 ||
	    entry.substr(0, DrivePrefix.size()) != DrivePrefix ||
	    entry[DrivePrefix.size() + 1] != '=') {
		return false;
	}
	letter = UpperAscii(entry[DrivePrefix.size()]);
	root = entry.substr(DrivePrefix.size() + 2);
	return letter >= 'A' && letter <= 'Z';
}

void MapDrive(char letter, std::string_view host_root)
{
	const char upper = UpperAscii(letter);
	if (upper < 'A' || upper > 'Z') {
		return;
	}
	Drive &d = Drives()[static_cast<std::size_t>(upper - 'A')];
	d.cwd.clear();
	d.mapped = !host_root.empty();
	d.root = d.mapped ? NormalizeHost(host_root) : std::string();
}

std::string DriveRoot(char letter)
{
	const char upper = UpperAscii(letter);
	if (upper < 'A' || upper > 'Z') {
		return {};
	}
	return Drives()[static_cast<std::size_t>(upper - 'A')].root;
}

bool SetCurrentFromHost(std::string_view host_dir)
{
	const std::string lexical = NormalizeHost(host_dir);
	uint8_t drive = 0;
	std::vector<std::string> rest;
	if (!FindDriveHolding({lexical, RealPathOr(lexical)}, drive, rest)) {
		return false;
	}
	Drives()[drive].cwd = rest;
	CurrentDrive() = drive;
	FollowHostCwd();
	return true;
}

bool FreshStartSeesSameDrives()
{
	// A drive mapped to a relative directory would be taken from the new program's own
	// start directory.
	for (const std::string &entry : Environment()) {
		char letter = 0;
		std::string_view root;
		if (DriveSettingOf(entry, letter, root) && (root.empty() || root.front() != '/')) {
			return false;
		}
	}
	const uint8_t current = CurrentDrive();
	const Drive &d = Drives()[current];
	// A program's start takes the host's current directory as the kernel names it, links
	// followed, and every other drive at its root.
	const std::string real = RealPathOr(JoinHost(d.root, d.cwd));
	uint8_t drive = 0;
	std::vector<std::string> rest;
	if (!FindDriveHolding({real, real}, drive, rest) || drive != current || rest != d.cwd) {
		return false;
	}
	for (uint8_t other = 0; other < 26; ++other) {
		if (other != current && Drives()[other].mapped && !Drives()[other].cwd.empty()) {
			return false;
		}
	}
	return true;
}

} // namespace platform
