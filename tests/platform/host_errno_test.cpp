// The one translation of host errno values: DOS error numbers, and the critical errors that
// a failing or write-protected medium raises.
#include "platform/dos/internal.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

using dos::CriticalCode;
using dos::Error;
using dos::internal::FromErrno;
using dos::internal::IoKind;

TEST(HostErrno, PlainErrorsTakeTheirDosNumbers)
{
	struct Case {
		int err;
		IoKind kind;
		Error expected;
	};
	const Case cases[] = {
	    {ENOENT, IoKind::Other, Error::FileNotFound},
	    {ENOENT, IoKind::Directory, Error::PathNotFound},
	    {ENOTDIR, IoKind::Other, Error::PathNotFound},
	    {EACCES, IoKind::Write, Error::AccessDenied},
	    {ENOTEMPTY, IoKind::Directory, Error::AccessDenied},
	    {EEXIST, IoKind::Directory, Error::AccessDenied},
	    // No room for a new file or directory entry is a refused creation, as on DOS.
	    {ENOSPC, IoKind::Write, Error::AccessDenied},
	    {ENOSPC, IoKind::Directory, Error::AccessDenied},
	    {EDQUOT, IoKind::Write, Error::AccessDenied},
	    {EMFILE, IoKind::Other, Error::TooManyOpenFiles},
	    {EBADF, IoKind::Read, Error::InvalidHandle},
	};
	for (const auto &c : cases) {
		const auto o = FromErrno(c.err, c.kind, 2);
		EXPECT_FALSE(o.critical) << c.err;
		EXPECT_EQ(o.error, c.expected) << c.err;
	}
}

TEST(HostErrno, AFailingMediumIsACriticalError)
{
	struct Case {
		int err;
		IoKind kind;
		CriticalCode expected;
	};
	const Case cases[] = {
	    {EIO, IoKind::Read, CriticalCode::ReadFault},
	    {EIO, IoKind::Write, CriticalCode::WriteFault},
	    {EIO, IoKind::Directory, CriticalCode::WriteFault},
	    {EIO, IoKind::Other, CriticalCode::GeneralFailure},
	    {EROFS, IoKind::Write, CriticalCode::WriteProtected},
	    {ENXIO, IoKind::Other, CriticalCode::DriveNotReady},
	};
	for (const auto &c : cases) {
		const auto o = FromErrno(c.err, c.kind, 3);
		EXPECT_TRUE(o.critical) << c.err;
		EXPECT_EQ(o.code, c.expected) << c.err;
		EXPECT_EQ(o.drive, 3) << c.err;
	}
}

} // namespace
