// The run log's file on the host: opened for appending (created when missing, never
// anything but a regular file, never blocking on a FIFO or a device), each line or block of
// lines added with one write, so that lines of runs writing at once never mix within a line and a
// run killed half-way leaves only whole lines; the one older generation kept by a rename;
// and the clock and process id that each line carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

// Why the log cannot be written.
enum class LogFault : uint8_t {
	None,
	NotRegular,   // a directory, FIFO, socket or device stands at its name
	NoPermission, // the file or its directory may not be written
	NoDirectory,  // its directory does not exist
	DiskFull,
	Quota,
	SizeLimit, // the file-size limit of the process
	Other,
};

// Opens the log at the host path for appending, first renaming a file there of more than
// rotate_bytes to old_path (replacing an older generation) when rotate_bytes is not 0.
// The rename happens under a lock on the file, and only while the name still holds the
// file examined, so two runs starting at once rotate it once.
LogFault OpenLog(const std::string &host_path, const std::string &old_path, uint64_t rotate_bytes);
bool LogIsOpen();
// Appends the bytes (whole lines with their line ends) in one write. On a failure the log
// is closed and stays closed.
LogFault AppendLog(std::string_view line);
void CloseLog();

// "22 Dec 08:27:39": the local day, month and time of now.
std::string LogStamp();
// The process id of this run.
long ProcessId();

} // namespace platform
