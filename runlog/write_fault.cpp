/*
 * Sorts the DOS error of a failed write into a WriteFault and gives the words for it, so that
 * messages built on them agree.
 */
#include "runlog/write_fault.h"

#include "platform/dos/dos.h"

WriteFault WriteFaultOf(uint16_t dos_error)
{
	if (dos_error == static_cast<uint16_t>(dos::Error::AccessDenied)) {
		return WriteFault::NoPermission;
	}
	if (dos_error != static_cast<uint16_t>(dos::Error::DiskWrite)) {
		return WriteFault::Other;
	}
	// This limit belongs to the last short write, so ask before writing anything else; with no
	// limit noted, the disk counts as full.
	switch (dos::LastWriteLimit()) {
	case dos::WriteLimit::Quota:
		return WriteFault::Quota;
	case dos::WriteLimit::SizeLimit:
		return WriteFault::SizeLimit;
	case dos::WriteLimit::DiskFull:
	case dos::WriteLimit::None:
		break;
	}
	return WriteFault::DiskFull;
}

std::string_view WriteFaultWords(WriteFault fault)
{
	switch (fault) {
	case WriteFault::DiskFull:
		return "disk full";
	case WriteFault::Quota:
		return "disk quota exceeded";
	case WriteFault::SizeLimit:
		return "file size limit reached";
	case WriteFault::NoPermission:
		return "no permission";
	case WriteFault::Other:
		break;
	}
	return {};
}
