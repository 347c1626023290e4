/*
 * Classifies a host errno with a single stateless switch.
 */
#include "platform/host/write_limit.h"

#include <cerrno>

namespace platform
{

WriteLimit LimitOf(int err)
{
	switch (err) {
	case ENOSPC:
		return WriteLimit::DiskFull;
	case EDQUOT:
		return WriteLimit::Quota;
	case EFBIG:
		return WriteLimit::SizeLimit;
	// Also taken for 0, so None alone does not prove success.
	default:
		return WriteLimit::None;
	}
}

} // namespace platform
