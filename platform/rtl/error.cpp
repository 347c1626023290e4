// The pending I/O error slot, the run-time error report and the ends of the program.
#include "platform/host/file_system.h"
#include "platform/rtl/internal.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace rtl
{
namespace
{

uint16_t pending_error = 0;

std::vector<ExitProc> &ExitProcs()
{
	static std::vector<ExitProc> procs;
	return procs;
}

// The subsystem number of a source file, from the folder that holds it.
uint16_t SegmentOfFile(std::string_view path)
{
	const std::size_t slash = path.find_last_of('/');
	if (slash == std::string_view::npos) {
		return 0;
	}
	std::string_view folder = path.substr(0, slash);
	folder = folder.substr(folder.find_last_of('/') + 1);
	struct Entry {
		std::string_view folder;
		uint16_t segment;
	};
	static constexpr Entry folders[] = {
	    {"platform", 0}, {"driver", 1},   {"apply", 2},
	    {"auto", 3},     {"fileutil", 4}, {"spawn", 5},
	};
	for (const Entry &e : folders) {
		if (e.folder == folder) {
			return e.segment;
		}
	}
	return 0;
}

// Writes the report to DOS handle 1; when that handle is not usable, to the host's
// standard output, so that the report is never lost.
void WriteToStandardOutput(const std::string &text)
{
	const auto result = dos::Write(1, text.data(), static_cast<uint32_t>(text.size()));
	if (result.ok() && result.value == text.size()) {
		return;
	}
	const std::size_t done = result.ok() ? result.value : 0;
	platform::WriteAllToHost(1, std::string_view(text).substr(done));
}

} // namespace

void WriteStandardOutput(std::string_view text)
{
	WriteToStandardOutput(std::string(text));
}

uint16_t PendingIoError()
{
	return pending_error;
}

void SetIoError(uint16_t number)
{
	if (number != 0) {
		pending_error = number;
	}
}

void SetIoError(dos::Error error)
{
	SetIoError(dos::ToNumber(error));
}

uint16_t TakeIoError()
{
	const uint16_t number = pending_error;
	pending_error = 0;
	return number;
}

Place Place::Here(const char *file, unsigned line)
{
	// Every check names its place, most of them in loops: the subsystem of a source file
	// is worked out once a file (whose name is one constant string) and remembered.
	struct Known {
		const char *file = nullptr;
		uint16_t segment = 0;
	};
	static Known known[16];
	static std::size_t next = 0;
	Place p;
	const Known *hit = nullptr;
	for (const Known &k : known) {
		if (k.file == file) {
			hit = &k;
			break;
		}
	}
	if (hit == nullptr) {
		known[next] = Known{file, SegmentOfFile(file)};
		hit = &known[next];
		next = (next + 1) % std::size(known);
	}
	p.segment = hit->segment;
	p.offset = static_cast<uint16_t>(line);
	return p;
}

void CheckIo(Place where)
{
	if (pending_error != 0) {
		RunError(pending_error, where);
	}
}

void RunError(uint16_t number, Place where)
{
	// Standard text output is flushed before the report, so that it stands last.
	std::fflush(stdout);
	char text[64];
	std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n",
	              static_cast<unsigned>(number), static_cast<unsigned>(where.segment),
	              static_cast<unsigned>(where.offset));
	WriteToStandardOutput(text);
	RunErrorNumber = number;
	Terminate(number);
}

void Halt(int exit_code, Place where)
{
	if (pending_error != 0) {
		RunError(pending_error, where);
	}
	Terminate(exit_code);
}

void RunExitProcs()
{
	// Each procedure runs once, the last added first, even when one of them ends the
	// program again.
	std::vector<ExitProc> &procs = ExitProcs();
	while (!procs.empty()) {
		const ExitProc proc = procs.back();
		procs.pop_back();
		proc();
	}
}

int ExitCode = 0;
uint16_t RunErrorNumber = 0;

void Terminate(int exit_code)
{
	ExitCode = exit_code;
	RunExitProcs();
	std::fflush(stdout);
	std::fflush(stderr);
	std::exit(exit_code);
}

void ClearExitProcs()
{
	ExitProcs().clear();
}

void AddExitProc(ExitProc proc)
{
	std::vector<ExitProc> &procs = ExitProcs();
	if (proc != nullptr && std::find(procs.begin(), procs.end(), proc) == procs.end()) {
		procs.push_back(proc);
	}
}

} // namespace rtl
