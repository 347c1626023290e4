// Function 5Ah, a new file with a name made up by DOS, and function 44h/0Ah, whether a
// handle's file lies on a network drive.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"
#include "platform/host/log_file.h"

#include <cerrno>
#include <ctime>

namespace dos
{

using namespace internal;

namespace
{

// DOS 3 makes names from the clock: eight characters of digits and letters, no extension.
std::string MadeUpName(uint32_t seed)
{
	// Five bits of the seed pick each character, lowest bits first: seed 33 gives "11000000". The
	// 32 bits run out early, so the seventh character is 0 to 3 and the last is always 0.
	static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
	std::string name;
	for (int i = 0; i < 8; ++i) {
		name += digits[seed & 31];
		seed >>= 5;
	}
	return name;
}

bool AtLeast(uint8_t major, uint8_t minor)
{
	// Minors count only within the same major: 4.0 passes for (3, 10), 3.0 does not.
	const machine::DosSettings &d = machine::Settings().dos;
	return d.major > major || (d.major == major && d.minor >= minor);
}

} // namespace

Result<uint16_t> CreateUnique(std::string &directory, uint8_t attributes)
{
	Result<uint16_t> r;
	if (!AtLeast(3, 0)) {
		r.error = Error::InvalidFunction;
		return r;
	}
	if (ArmedFailure(machine::Call::CreateUnique, r.error)) {
		return r;
	}
	// The name is appended to this string as it stands, so it must be empty (the current
	// directory) or end in a separator or colon.
	if (!directory.empty() && directory.back() != '\\' && directory.back() != '/' &&
	    directory.back() != ':') {
		r.error = Error::PathNotFound;
		return r;
	}
	Resolved dir;
	uint8_t drive = 0;
	std::string made;
	// The body may run again after a critical error, so each run resolves the directory and picks
	// names afresh.
	r.error = Guarded([&]() -> Outcome {
		const Outcome o =
		    ResolveDirectory(directory.empty() ? std::string_view(".") : directory, dir);
		if (!o.ok()) {
			return o;
		}
		drive = dir.drive;
		// Keeps seeds apart within one second: each further attempt moves on by at least one.
		static uint32_t counter = 0;
		for (int attempt = 0; attempt < 1000; ++attempt) {
			const auto seed = static_cast<uint32_t>(std::time(nullptr)) * 2654435761u +
			                  static_cast<uint32_t>(platform::ProcessId()) * 40503u + ++counter;
			made = MadeUpName(seed);
			const std::string host = dir.host + (dir.host == "/" ? "" : "/") + made;
			// Exclusive: never a file that existed, nor one reached through a link.
			platform::HostOpening how;
			how.access = platform::HostAccess::ReadWrite;
			how.create = true;
			how.exclusive = true;
			int fd = -1;
			const int err = platform::HostOpen(host, how, fd);
			if (err == 0) {
				StoreDosAttrib(host, fd, attributes);
				// The mode changes only after the open, so this descriptor can still write to the
				// read-only file.
				if ((attributes & attr::ReadOnly) != 0) {
					platform::HostFchmod(fd, 0444);
				}
				const Result<uint16_t> adopted =
				    AdoptDescriptor(fd, open_mode::ReadWrite, drive);
				// No handle owns the descriptor yet, so it is closed here and the new file
				// removed.
				if (!adopted.ok()) {
					platform::HostClose(fd);
					platform::HostUnlink(host);
					return Outcome::Fail(adopted.error);
				}
				r.value = adopted.value;
				return Outcome::Ok();
			}
			// Only a name already taken is worth another attempt; other errors end the loop.
			if (err != EEXIST) {
				return FromErrno(err, IoKind::Write, drive);
			}
		}
		return Outcome::Fail(Error::AccessDenied);
	});
	if (r.ok()) {
		directory += made;
	}
	return r;
}

Result<uint16_t> HandleIsRemote(uint16_t handle)
{
	Result<uint16_t> r;
	if (!AtLeast(3, 10)) {
		r.error = Error::InvalidFunction;
		return r;
	}
	if (ArmedFailure(machine::Call::NetworkQuery, r.error)) {
		return r;
	}
	uint8_t drive = 0;
	bool device = false;
	if (!DriveOfHandle(handle, drive, device)) {
		r.error = Error::InvalidHandle;
	} else if (device) {
		r.value = 0x0080;
	} else {
		// Bit 0 stands for A:, so a mask of 4 makes C: (drive 2) remote.
		const bool remote = (machine::Settings().dos.network_drives >> drive & 1u) != 0;
		r.value = static_cast<uint16_t>(remote ? 0x8000 : 0x0000);
	}
	return r;
}

} // namespace dos
