// A file's last-write date and time by handle (function 57h), packed as DOS packs them,
// in local time, and the date and time of now in the same form.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"

#include <ctime>
#include <sys/stat.h>

namespace dos
{

using namespace internal;

Result<uint32_t> GetFileTime(uint16_t handle)
{
	Result<uint32_t> r;
	struct stat st {
	};
	const int fd = HostDescriptor(handle);
	if (fd < 0) {
		r.error = Error::InvalidHandle;
	} else if (const int err = platform::HostFstat(fd, st); err != 0) {
		r.error = FromErrno(err, IoKind::Other, 0).error;
	} else {
		r.value = PackDateTime(st.st_mtime);
	}
	return r;
}

uint32_t CurrentDateTime()
{
	return PackDateTime(std::time(nullptr));
}

Error SetFileTime(uint16_t handle, uint32_t packed)
{
	const int fd = HostDescriptor(handle);
	if (fd < 0) {
		return Error::InvalidHandle;
	}
	const auto date = static_cast<uint16_t>(packed >> 16);
	const auto time = static_cast<uint16_t>(packed & 0xFFFF);
	std::tm tm{};
	tm.tm_year = 80 + (date >> 9);
	tm.tm_mon = ((date >> 5) & 0x0F) - 1;
	tm.tm_mday = date & 0x1F;
	tm.tm_hour = time >> 11;
	tm.tm_min = (time >> 5) & 0x3F;
	tm.tm_sec = (time & 0x1F) * 2;
	tm.tm_isdst = -1;
	const std::time_t t = std::mktime(&tm);
	if (t == static_cast<std::time_t>(-1)) {
		return Error::InvalidFunction;
	}
	if (const int err = platform::HostSetTimes(fd, t); err != 0) {
		return FromErrno(err, IoKind::Write, 0).error;
	}
	return Error::None;
}

} // namespace dos
