// Directory operations with their failure left in the slot, the program's parameters, and
// the reset of the run-time library for tests.
#include "platform/dos/program.h"
#include "platform/rtl/internal.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace rtl
{
namespace
{

bool IsLetter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The command tail's words: runs of characters above 32.
std::vector<std::string_view> Words()
{
	std::vector<std::string_view> words;
	const std::string_view tail = platform::CommandTail();
	std::size_t i = 0;
	while (i < tail.size()) {
		while (i < tail.size() && static_cast<uint8_t>(tail[i]) <= 32) {
			++i;
		}
		const std::size_t start = i;
		while (i < tail.size() && static_cast<uint8_t>(tail[i]) > 32) {
			++i;
		}
		if (i > start) {
			words.push_back(tail.substr(start, i - start));
		}
	}
	return words;
}

} // namespace

void ChDir(std::string_view path)
{
	if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
		const char upper = static_cast<char>(path[0] & ~0x20);
		const auto drive = static_cast<uint8_t>(upper - 'A');
		if (!dos::DriveIsMapped(drive)) {
			SetIoError(dos::Error::InvalidDrive);
			return;
		}
		// The directory first: a failed change leaves the current drive as it was.
		if (path.size() > 2) {
			const dos::Error e = dos::ChangeDirectory(path);
			if (e != dos::Error::None) {
				SetIoError(e);
				return;
			}
		}
		SetIoError(dos::SetCurrentDrive(drive));
		return;
	}
	SetIoError(dos::ChangeDirectory(path));
}

void MkDir(std::string_view path)
{
	SetIoError(dos::MakeDirectory(path));
}

void RmDir(std::string_view path)
{
	SetIoError(dos::RemoveDirectory(path));
}

int ParamCount()
{
	return static_cast<int>(Words().size());
}

String255 ParamStr(int n)
{
	if (n == 0) {
		return String255(platform::ProgramPath());
	}
	const std::vector<std::string_view> words = Words();
	if (n < 0 || static_cast<std::size_t>(n) > words.size()) {
		return String255();
	}
	return String255(words[static_cast<std::size_t>(n) - 1]);
}

std::size_t ParamLength(int n)
{
	if (n == 0) {
		return platform::ProgramPath().size();
	}
	const std::vector<std::string_view> words = Words();
	if (n < 0 || static_cast<std::size_t>(n) > words.size()) {
		return 0;
	}
	return words[static_cast<std::size_t>(n) - 1].size();
}

void ResetForTests()
{
	TakeIoError();
	ClearExitProcs();
	ResetHeapForTests();
	FileOpenMode = 2;
}

} // namespace rtl
