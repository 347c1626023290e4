// The one crossing from DOS paths to host paths: drive, separators, dot forms and the
// case-insensitive match of each component against the host directory.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"
#include "platform/host/remove_tree.h"

#include <sys/stat.h>

namespace dos
{
namespace internal
{

namespace
{

bool IsSeparator(char c)
{
	return c == '\\' || c == '/';
}

// Finds the host entry a component names in a host directory: the exact spelling first,
// then the first entry listed that differs only in ASCII case, then the entry whose alias
// it is.
// dir_seen tells whether the directory itself was found, matched or not.
bool MatchComponent(const std::string &dir, const std::string &name, std::string &found,
                    struct stat &lst, bool &dir_seen)
{
	const std::string prefix = dir == "/" ? dir : dir + "/";
	if (platform::HostLstat(prefix + name, lst) == 0) {
		found = name;
		dir_seen = true;
		return true;
	}
	bool matched = false;
	const bool listed = platform::ForEachHostName(dir, [&](const char *host_name) {
		const std::string_view entry(host_name);
		if (entry == "." || entry == "..") {
			return true;
		}
		if (EqualNoCase(entry, name) && platform::HostLstat(prefix + host_name, lst) == 0) {
			found = host_name;
			matched = true;
		}
		return !matched;
	});
	if (!listed) {
		return false;
	}
	dir_seen = true;
	if (matched) {
		return true;
	}
	// A name no host entry has may be the alias a search showed for a long name.
	return FindByAlias(dir, name, found) && platform::HostLstat(prefix + found, lst) == 0;
}

// A directory, or a link to one; lst is the entry's own lstat.
bool IsDirectoryEntry(const std::string &host, const struct stat &lst)
{
	if (!S_ISLNK(lst.st_mode)) {
		return S_ISDIR(lst.st_mode);
	}
	struct stat st {
	};
	return platform::HostStat(host, st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string_view AsciizPart(std::string_view dos_path)
{
	return dos_path.substr(0, dos_path.find('\0'));
}

std::string JoinHost(const std::string &root, const std::vector<std::string> &components)
{
	std::string out = root;
	for (const std::string &c : components) {
		if (out.empty() || out.back() != '/') {
			out += '/';
		}
		out += c;
	}
	return out;
}

Outcome DriveOfPath(std::string_view dos_path, uint8_t &drive)
{
	dos_path = AsciizPart(dos_path);
	if (dos_path.size() >= 2 && dos_path[1] == ':') {
		const char letter = UpperAscii(dos_path[0]);
		if (letter < 'A' || letter > 'Z') {
			return Outcome::Fail(Error::InvalidDrive);
		}
		drive = static_cast<uint8_t>(letter - 'A');
	} else {
		drive = CurrentDrive();
	}
	if (!Drives()[drive].mapped) {
		return Outcome::Fail(Error::InvalidDrive);
	}
	return Outcome::Ok();
}

Outcome ResolveDirectory(std::string_view dos_path, Resolved &out)
{
	const Outcome o = Resolve(dos_path, out);
	if (!o.ok()) {
		return o;
	}
	if (!out.exists || !IsDirectoryEntry(out.host, out.lst)) {
		return Outcome::Fail(Error::PathNotFound);
	}
	return Outcome::Ok();
}

Outcome ResolveRegularFile(std::string_view dos_path, Resolved &out, struct stat &st)
{
	const Outcome o = Resolve(dos_path, out);
	if (!o.ok()) {
		return o;
	}
	if (!out.exists) {
		return Outcome::Fail(Error::FileNotFound);
	}
	if (S_ISLNK(out.lst.st_mode)) {
		if (platform::HostStat(out.host, st) != 0) {
			return Outcome::Fail(Error::FileNotFound);
		}
	} else {
		st = out.lst;
	}
	// A directory, FIFO, socket or device is no file DOS can open.
	if (!S_ISREG(st.st_mode)) {
		return Outcome::Fail(Error::AccessDenied);
	}
	return Outcome::Ok();
}

Outcome Resolve(std::string_view dos_path, Resolved &out)
{
	out = Resolved{};
	dos_path = AsciizPart(dos_path);
	if (dos_path.size() > MaxPathLength) {
		return Outcome::Fail(Error::PathNotFound);
	}
	const Outcome drive_ok = DriveOfPath(dos_path, out.drive);
	if (!drive_ok.ok()) {
		return drive_ok;
	}
	std::string_view rest = dos_path;
	if (rest.size() >= 2 && rest[1] == ':') {
		rest.remove_prefix(2);
	}
	const Drive &drive = Drives()[out.drive];
	// A missing root makes the drive not ready; that is looked at only where no directory
	// under it was found, since one that was proves the root is there.
	bool root_seen = false;
	const auto not_ready = [&out, &root_seen] {
		return !root_seen && !DriveReady(out.drive)
		           ? Outcome::Critical(CriticalCode::DriveNotReady, out.drive)
		           : Outcome::Ok();
	};
	if (!rest.empty() && IsSeparator(rest.front())) {
		out.components.clear();
	} else {
		out.components = drive.cwd;
	}
	out.trailing_separator = !rest.empty() && IsSeparator(rest.back());

	std::vector<std::string_view> tokens;
	std::size_t start = 0;
	for (std::size_t i = 0; i <= rest.size(); ++i) {
		if (i == rest.size() || IsSeparator(rest[i])) {
			if (i > start) {
				tokens.push_back(rest.substr(start, i - start));
			}
			start = i + 1;
		}
	}

	bool last_matched = true;
	bool last_stat_known = false; // out.lst already holds the last component's lstat
	for (std::size_t t = 0; t < tokens.size(); ++t) {
		std::string_view token = tokens[t];
		const bool last = t + 1 == tokens.size();
		if (token == ".") {
			continue;
		}
		if (token == "..") {
			if (out.components.empty()) {
				const Outcome ready = not_ready();
				return ready.ok() ? Outcome::Fail(Error::PathNotFound) : ready;
			}
			out.components.pop_back();
			continue;
		}
		// "NAME." is NAME with an empty extension, as DOS and the search take it.
		const std::size_t kept = token.find_last_not_of('.');
		if (kept != std::string_view::npos) {
			token = token.substr(0, kept + 1);
		}
		const std::string dir = JoinHost(drive.root, out.components);
		std::string found;
		struct stat lst {
		};
		const bool matched = MatchComponent(dir, std::string(token), found, lst, root_seen);
		out.components.push_back(matched ? found : std::string(token));
		if (!last) {
			if (!matched ||
			    !IsDirectoryEntry(JoinHost(drive.root, out.components), lst)) {
				const Outcome ready = not_ready();
				return ready.ok() ? Outcome::Fail(Error::PathNotFound) : ready;
			}
		} else {
			last_matched = matched;
			last_stat_known = matched;
			out.lst = lst;
		}
	}
	out.host = JoinHost(drive.root, out.components);
	out.is_root = out.components.empty();
	if (out.is_root) {
		out.exists = platform::HostStat(out.host, out.lst) == 0;
	} else if (last_stat_known) {
		out.exists = true;
	} else if (last_matched) {
		out.exists = platform::HostLstat(out.host, out.lst) == 0;
	}
	if (!out.exists || out.is_root) {
		const Outcome ready = not_ready();
		if (!ready.ok()) {
			out = Resolved{};
			return ready;
		}
	}
	return Outcome::Ok();
}

bool IsDeviceName(std::string_view dos_path, bool &is_console)
{
	dos_path = AsciizPart(dos_path);
	std::size_t begin = 0;
	for (std::size_t i = 0; i < dos_path.size(); ++i) {
		if (IsSeparator(dos_path[i]) || dos_path[i] == ':') {
			begin = i + 1;
		}
	}
	std::string_view name = dos_path.substr(begin);
	name = name.substr(0, name.find('.'));
	is_console = EqualNoCase(name, "CON");
	return is_console || EqualNoCase(name, "NUL");
}

} // namespace internal

Result<std::string> HostPathOf(std::string_view dos_path)
{
	Result<std::string> r;
	internal::Resolved res;
	r.error = internal::Guarded([&] { return internal::Resolve(dos_path, res); });
	if (r.ok()) {
		r.value = res.host;
	}
	return r;
}

bool SameFile(std::string_view a, std::string_view b)
{
	const Result<std::string> ha = HostPathOf(a);
	const Result<std::string> hb = HostPathOf(b);
	if (!ha.ok() || !hb.ok()) {
		return false;
	}
	struct stat sa {
	};
	struct stat sb {
	};
	return platform::HostStat(ha.value, sa) == 0 && platform::HostStat(hb.value, sb) == 0 &&
	       sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsPlainHostFile(std::string_view dos_path)
{
	internal::Resolved res;
	return internal::Guarded([&] { return internal::Resolve(dos_path, res); }) == Error::None &&
	       res.exists && !res.is_root && S_ISREG(res.lst.st_mode);
}

bool IsDevice(std::string_view dos_path)
{
	bool console = false;
	return internal::IsDeviceName(dos_path, console);
}

bool EmptyByHostNames(std::string_view dir_path)
{
	internal::Resolved res;
	if (internal::Guarded([&] { return internal::ResolveDirectory(dir_path, res); }) !=
	    Error::None) {
		return false;
	}
	// A link in place of the directory is never emptied: what it leads to is not ours.
	return res.exists && S_ISDIR(res.lst.st_mode) && platform::EmptyHostDirectory(res.host);
}

} // namespace dos
