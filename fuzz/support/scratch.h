// Support for the fuzz targets: a scratch tree of host directories mapped as drives, the
// platform set up on it as the program sets itself up, and the checks every target shares.
// The drive roots and a sentinel directory sit side by side in one parent directory, so
// that anything written outside a drive's root shows as a change of the parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport
{

// Reports a property that does not hold and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char *condition, const char *file, int line, std::string_view detail);

#define FUZZ_CHECK(condition, detail)                                                              \
	do {                                                                                       \
		if (!(condition)) {                                                                \
			::fuzzsupport::Fail(#condition, __FILE__, __LINE__, (detail));             \
		}                                                                                  \
	} while (false)

// The host root of a drive of the scratch tree ('C' and 'D' exist; 'E' is mapped to a
// directory that does not exist, a drive that is not ready). Made on first use and removed
// when the process ends.
const std::string &DriveRoot(char letter);

// One input's run on the scratch drives. Starting it resets the platform and maps the
// drives, with C:\ current, the console silenced, the program's heap policy installed and
// the program's own file C:\KORVEL.EXE. The platform makes the host's current directory
// follow the current drive; the end of the run (or a failed check) gives the fuzzer its
// own current directory back, where it reads its corpus and writes its findings.
class Session
{
public:
	Session();
	~Session();
	Session(const Session &) = delete;
	Session &operator=(const Session &) = delete;
};

// Removes everything below a drive's root.
void EmptyDrive(char letter);

// Host files relative to a drive's root.
void WriteHostFile(char letter, std::string_view relative, std::string_view bytes);
std::string ReadHostFile(char letter, std::string_view relative);
void MakeHostDir(char letter, std::string_view relative);
// The names in a directory below a drive's root, sorted.
std::vector<std::string> ListHostDir(char letter, std::string_view relative = {});

// Makes the sample tree the path targets walk: on C:, directories with programs, batch
// files and nodelists, a chain of directories close to the 66 characters DOS holds, host
// names that are no DOS names (long, dotted, hidden, differing only in case), a read-only
// file and a link to a directory of the drive; on D:, a nodediff and a subdirectory.
// Empties both drives first.
void MakeSampleTree();

// The DOS path of the sample tree's deepest directory (62 characters).
constexpr std::string_view SampleDeepDir =
    "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG";

// True when nothing was created, changed or removed beside the drive roots: the parent
// holds only the roots and the sentinel, and the sentinel is as it was made.
bool OutsideUntouched();

// True when the host path, as the host reads it (up to a NUL byte), made absolute and free
// of "." and "..", is root itself or lies below it.
bool HostPathWithin(const std::string &host_path, const std::string &root);

// The input split at its first occurrence of a separator byte; the second part is empty
// when there is none.
struct Split {
	std::string_view first;
	std::string_view second;
};
Split SplitAt(const uint8_t *data, std::size_t size, char separator);

} // namespace fuzzsupport
