// The one translation of host errno values into DOS error numbers and critical errors.
#include "platform/dos/internal.h"

#include <cerrno>

namespace dos::internal
{

Outcome FromErrno(int err, IoKind kind, uint8_t drive)
{
	switch (err) {
	case 0:
		return Outcome::Ok();
	case EIO:
		// A medium that fails under us is what DOS reports through interrupt 24h.
		switch (kind) {
		case IoKind::Read:
			return Outcome::Critical(CriticalCode::ReadFault, drive);
		case IoKind::Write:
		case IoKind::Directory:
			return Outcome::Critical(CriticalCode::WriteFault, drive);
		case IoKind::Other:
			break;
		}
		return Outcome::Critical(CriticalCode::GeneralFailure, drive);
	case EROFS:
		return Outcome::Critical(CriticalCode::WriteProtected, drive);
	case ENOENT:
		// A directory operation names a path; a file operation names a file.
		return Outcome::Fail(kind == IoKind::Directory ? Error::PathNotFound
		                                               : Error::FileNotFound);
	case ENOTDIR:
	case ENAMETOOLONG:
	case ELOOP:
		return Outcome::Fail(Error::PathNotFound);
	case EMFILE:
	case ENFILE:
		return Outcome::Fail(Error::TooManyOpenFiles);
	case EACCES:
	case EPERM:
	case EISDIR:
	case EEXIST:
	case ENOTEMPTY:
	case EBUSY:
	case ENOSPC: // no room for a new entry: DOS denies the creation
	case EDQUOT:
		return Outcome::Fail(Error::AccessDenied);
	case ETXTBSY:
		return Outcome::Fail(Error::SharingViolation);
	case EBADF:
		return Outcome::Fail(Error::InvalidHandle);
	case EXDEV:
		return Outcome::Fail(Error::NotSameDevice);
	case ENOMEM:
		return Outcome::Fail(Error::InsufficientMemory);
	case ENXIO:
	case ENODEV:
		return Outcome::Critical(CriticalCode::DriveNotReady, drive);
	default:
		break;
	}
	return Outcome::Fail(kind == IoKind::Other ? Error::AccessDenied : Error::InvalidFunction);
}

} // namespace dos::internal
