// Command lines: pipes through temporary files, redirections taken out by the program's
// own redirection parser and put onto handles 0 to 2 for the length of one command, then
// the command itself.
#include "command/plan.h"
#include "command/shell.h"
#include "platform/base/short_string.h"
#include "spawn/env.h"
#include "spawn/redirection.h"

#include <array>
#include <cstdio>

int ErrorLevel = 0;
bool EchoOn = true;
bool ExitRequested = false;
bool FinalCommand = false;

namespace
{

constexpr int NoHandle = -1;

// Handles 0 to 2 as they were before a command's redirections.
struct SavedHandles {
	std::array<int, 3> saved{NoHandle, NoHandle, NoHandle};
};

bool Redirect(uint16_t target, uint16_t from, SavedHandles &s)
{
	if (s.saved[target] == NoHandle) {
		const dos::Result<uint16_t> copy = dos::DuplicateHandle(target);
		if (!copy.ok()) {
			return false;
		}
		s.saved[target] = copy.value;
	}
	return dos::ForceDuplicateHandle(from, target) == dos::Error::None;
}

void Restore(SavedHandles &s)
{
	for (uint16_t target = 0; target < 3; ++target) {
		if (s.saved[target] != NoHandle) {
			const auto saved = static_cast<uint16_t>(s.saved[target]);
			(void)dos::ForceDuplicateHandle(saved, target);
			(void)dos::Close(saved);
			s.saved[target] = NoHandle;
		}
	}
}

// Opens a recorded output name: a leading ">" appends (creating a missing file).
dos::Result<uint16_t> OpenOutput(std::string_view recorded)
{
	if (!recorded.empty() && recorded.front() == '>') {
		const std::string_view name = recorded.substr(1);
		dos::Result<uint16_t> r = dos::Open(name, dos::open_mode::Write);
		if (r.ok()) {
			(void)dos::Seek(r.value, 0, dos::SeekFrom::End);
			return r;
		}
		if (r.error != dos::Error::FileNotFound) {
			return r;
		}
		return dos::Create(UpperAscii(name), 0);
	}
	return dos::Create(UpperAscii(recorded), 0); // new names are upper case, as on DOS
}

// Opens the file of one redirection and puts it on its handle; the message on failure.
std::string_view ApplyRedirection(RedirectionName name, uint16_t target, SavedHandles &s)
{
	if (name == nullptr) {
		return {};
	}
	const std::string text = RedirectionText(name).str();
	const dos::Result<uint16_t> h =
	    target == 0 ? dos::Open(text, dos::open_mode::Read) : OpenOutput(text);
	if (!h.ok()) {
		return target == 0 ? "File not found" : "File creation error";
	}
	const bool put = Redirect(target, h.value, s);
	(void)dos::Close(h.value);
	return put ? std::string_view() : "Too many open files";
}

// One pipe segment with its redirections; pipe_in and pipe_out are the handles of the
// pipe's temporary files (NoHandle at the ends), which the segment's own redirections
// override.
void RunSegment(std::string_view segment, int pipe_in, int pipe_out)
{
	if (segment.size() > MaxLineLength) {
		SayLine("Line too long");
		ErrorLevel = 1;
		return;
	}
	String255 params(segment);
	RedirectionName in = nullptr;
	RedirectionName out = nullptr;
	RedirectionName err = nullptr;
	const int first = FindFirstOf(params, "<>");
	if (first > 0 && !ParseRedirections(params, first, in, out, err)) {
		ReleaseRedirections(in, out, err);
		SayLine("Syntax error");
		ErrorLevel = 1;
		return;
	}
	SavedHandles saved;
	std::string_view failure;
	if (pipe_in != NoHandle && !Redirect(0, static_cast<uint16_t>(pipe_in), saved)) {
		failure = "Intermediate file error during pipe";
	}
	if (pipe_out != NoHandle && !Redirect(1, static_cast<uint16_t>(pipe_out), saved)) {
		failure = "Intermediate file error during pipe";
	}
	for (const auto &[name, target] : {std::pair{in, uint16_t{0}}, std::pair{out, uint16_t{1}},
	                                   std::pair{err, uint16_t{2}}}) {
		if (failure.empty()) {
			failure = ApplyRedirection(name, target, saved);
		}
	}
	ReleaseRedirections(in, out, err);
	if (failure.empty()) {
		RunCommand(params.view());
	}
	Restore(saved);
	if (!failure.empty()) {
		SayLine(failure);
		ErrorLevel = 1;
	}
}

// A new temporary file in TEMP, TMP or the current directory; its name, or empty.
std::string CreatePipeFile(uint16_t &handle)
{
	for (const char *variable : {"TEMP", "TMP", ""}) {
		const std::string dir = *variable ? GetEnvValue(variable).str() : std::string();
		if (*variable && dir.empty()) {
			continue;
		}
		for (unsigned n = 0; n < 0x1000; ++n) {
			char name[16];
			std::snprintf(name, sizeof name, "PIPE%04X.TMP", n);
			const std::string path = JoinDos(dir, name);
			const dos::Result<uint8_t> there = dos::GetAttributes(path);
			if (there.ok()) {
				continue;
			}
			if (there.error != dos::Error::FileNotFound) {
				break; // no such directory: the next place
			}
			const dos::Result<uint16_t> h = dos::Create(path, 0);
			if (!h.ok()) {
				break;
			}
			handle = h.value;
			return path;
		}
	}
	return {};
}

// As DOS does it: each segment's output goes to a file the next one reads.
void RunPipeline(const std::vector<std::string> &segments)
{
	std::string previous;
	for (std::size_t i = 0; i < segments.size() && !ExitRequested; ++i) {
		int in = NoHandle;
		if (!previous.empty()) {
			const dos::Result<uint16_t> r = dos::Open(previous, dos::open_mode::Read);
			in = r.ok() ? r.value : NoHandle;
		}
		std::string next;
		uint16_t out = 0;
		if (i + 1 < segments.size()) {
			next = CreatePipeFile(out);
			if (next.empty()) {
				if (in != NoHandle) {
					(void)dos::Close(static_cast<uint16_t>(in));
				}
				SayLine("Intermediate file error during pipe");
				ErrorLevel = 1;
				break;
			}
		}
		RunSegment(segments[i], in, next.empty() ? NoHandle : out);
		if (in != NoHandle) {
			(void)dos::Close(static_cast<uint16_t>(in));
		}
		if (!next.empty()) {
			(void)dos::Close(out);
		}
		if (!previous.empty()) {
			(void)dos::Delete(previous);
		}
		previous = next;
	}
	if (!previous.empty()) {
		(void)dos::Delete(previous);
	}
}

} // namespace

void RunLine(std::string_view line)
{
	const LinePlan plan = PlanLine(line);
	switch (plan.step) {
	case LineStep::Nothing:
		return;
	case LineStep::Pipeline:
		FinalCommand = false;
		RunPipeline(plan.segments);
		return;
	case LineStep::Segment:
		RunSegment(plan.segments.front(), NoHandle, NoHandle);
		return;
	case LineStep::Internal:
		FinalCommand = false; // IF, FOR and CALL run commands of their own
		RunInternal(plan.command);
		return;
	case LineStep::Batch:
	case LineStep::NotFound:
	case LineStep::Program:
		RunFoundProgram(plan.command, plan.program, false);
		return;
	}
}

void RunCommand(std::string_view text, bool call)
{
	const Command command = SplitCommand(text);
	if (command.name.empty()) {
		return;
	}
	if (command.internal == Internal::None) {
		RunProgram(command, call);
	} else {
		FinalCommand = false;
		RunInternal(command);
	}
}
