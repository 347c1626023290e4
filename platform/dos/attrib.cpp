// Attributes of host entries as DOS sees them: directory from the file type, read-only
// from the owner's write bit, archive on files, hidden and system in user.DOSATTRIB.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"
#include "platform/host/permissions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace dos
{
namespace internal
{

namespace
{

constexpr const char *DosAttribName = "user.DOSATTRIB";
// These two bits have no counterpart in the host's mode, so ReadDosAttrib takes nothing else from
// the stored text; the other bits come from the stat data.
constexpr uint8_t KeptInXattr = attr::Hidden | attr::System;

uint8_t ReadDosAttrib(const std::string &host)
{
	// Text shorter than three characters or without a 0x prefix counts as no bits set. "0x23"
	// parses to 23h, and the mask 06h leaves 02h, hidden.
	const std::string text = platform::HostAttribute(host, DosAttribName);
	if (text.size() < 3) {
		return 0;
	}
	if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
		return 0;
	}
	const unsigned long bits = std::strtoul(text.c_str() + 2, nullptr, 16);
	return static_cast<uint8_t>(bits & KeptInXattr);
}

} // namespace

bool IsReadOnly(const struct stat &st)
{
	return (st.st_mode & S_IWUSR) == 0;
}

// Expects the entry's own stat data, links not followed; otherwise the link test could not match
// and a linked directory would show as one.
uint8_t AttributesOf(const std::string &host, const struct stat &lst)
{
	if (S_ISLNK(lst.st_mode)) {
		// DOS has no links: a link is a plain file, never a directory to descend into.
		return attr::Archive;
	}
	uint8_t a = S_ISDIR(lst.st_mode) ? attr::Directory : attr::Archive;
	if (IsReadOnly(lst)) {
		a |= attr::ReadOnly;
	}
	return static_cast<uint8_t>(a | ReadDosAttrib(host));
}

void StoreDosAttrib(const std::string &host, int fd, uint8_t attributes)
{
	// With neither bit set there is nothing to remember, so the attribute is removed instead of
	// being stored as zero.
	if ((attributes & KeptInXattr) == 0) {
		platform::RemoveHostAttribute(host, fd, DosAttribName);
		return;
	}
	char text[8];
	std::snprintf(text, sizeof text, "0x%02X",
	              static_cast<unsigned>(attributes & ~attr::Directory & 0xFF));
	// A file system without extended attributes keeps no hidden or system bits.
	platform::SetHostAttribute(host, fd, DosAttribName, std::string_view(text, std::strlen(text)));
}

uint32_t PackDateTime(std::time_t t)
{
	// Dates before 1980, and times the host cannot convert, become the earliest date the format
	// holds, since the year field counts from 1980 and has no negative values.
	std::tm tm{};
	if (!platform::HostLocalTime(t, tm) || tm.tm_year + 1900 < 1980) {
		return (1u << 5 | 1u) << 16; // 1 January 1980, 00:00
	}
	const int year = tm.tm_year + 1900;
	// The year field has seven bits, so 1980 + 127 = 2107 is the last year; later times stick at
	// 31 December 2107, 23:59:58.
	if (year > 2107) {
		return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
	}
	// 15 March 2024 gives 44, 3 and 15, packed as 586Fh; 12:30:41 gives 12, 30 and 20 (seconds are
	// halved), packed as 63D4h.
	const auto date =
	    static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
	const auto time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
	return date << 16 | time;
}

} // namespace internal

using namespace internal;

Result<uint8_t> GetAttributes(std::string_view path)
{
	Result<uint8_t> r;
	r.error = Guarded([&]() -> Outcome {
		Resolved res;
		const Outcome o = Resolve(path, res);
		if (!o.ok()) {
			return o;
		}
		// The root is answered without its stat data, so it never shows as read-only, hidden or
		// system.
		if (res.is_root) {
			r.value = attr::Directory;
			return Outcome::Ok();
		}
		if (!res.exists) {
			return Outcome::Fail(Error::FileNotFound);
		}
		r.value = AttributesOf(res.host, res.lst);
		return Outcome::Ok();
	});
	return r;
}

Error SetAttributes(std::string_view path, uint8_t attributes)
{
	if (attributes & (attr::Directory | attr::VolumeLabel)) {
		return Error::AccessDenied;
	}
	return Guarded([&]() -> Outcome {
		Resolved res;
		const Outcome o = Resolve(path, res);
		if (!o.ok()) {
			return o;
		}
		if (res.is_root) {
			return Outcome::Fail(Error::AccessDenied);
		}
		if (!res.exists) {
			return Outcome::Fail(Error::FileNotFound);
		}
		if (S_ISLNK(res.lst.st_mode)) {
			// Changing a link's attributes would change its target, outside what DOS
			// sees.
			return Outcome::Ok();
		}
		// Read-only takes write permission from everyone, but clearing it gives it back to the
		// owner alone: 0664 becomes 0444, then 0644.
		mode_t mode = res.lst.st_mode & 07777;
		if (attributes & attr::ReadOnly) {
			mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
		} else {
			mode |= S_IWUSR;
		}
		if (const int err = platform::HostChmod(res.host, mode); err != 0) {
			return FromErrno(err, IoKind::Other, res.drive);
		}
		StoreDosAttrib(res.host, -1, attributes);
		return Outcome::Ok();
	});
}

Error LimitReadersTo(std::string_view path, std::string_view source)
{
	return Guarded([&]() -> Outcome {
		Resolved from;
		if (const Outcome o = Resolve(source, from); !o.ok()) {
			return o;
		}
		uint32_t allowed = 0;
		if (!from.exists || !platform::HostPermissions(from.host, allowed)) {
			return Outcome::Fail(Error::FileNotFound);
		}
		Resolved res;
		if (const Outcome o = Resolve(path, res); !o.ok()) {
			return o;
		}
		if (!res.exists) {
			return Outcome::Fail(Error::FileNotFound);
		}
		// The owner's write bit is added so that a read-only source does not make the target
		// read-only: 0440 allows 0640.
		return FromErrno(platform::RestrictHostPermissions(res.host, allowed | S_IWUSR),
		                 IoKind::Other, res.drive);
	});
}

} // namespace dos
