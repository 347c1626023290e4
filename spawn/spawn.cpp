#include "spawn/spawn.h"

#include "platform/dos/memory.h"
#include "platform/rtl/rtl.h"
#include "spawn/env.h"
#include "spawn/path_search.h"
#include "spawn/redirection.h"
#include "spawn/run_swapped.h"
#include "spawn/swap_plan.h"

#include <cstring>

namespace
{

// The child's environment from EnvTable: each present entry and a NUL, then one more NUL.
// Null with length 0 when there is nothing to build.
struct EnvBlock {
	uint8_t *bytes = nullptr;
	uint16_t length = 0;
};

bool BuildEnvironment(EnvBlock &block)
{
	if (EnvTable == nullptr) {
		return true;
	}
	// Entries of 3 and 4 characters give a sum of 9 with their NULs, and a block of 10 with the
	// closing one.
	std::size_t sum = 0;
	for (int16_t i = 0; i < EnvTableCount; ++i) {
		if (EnvTable[i] != nullptr) {
			sum += EnvTable[i]->size() + 1;
		}
	}
	if (sum == 0) {
		return true;
	}
	block.bytes = static_cast<uint8_t *>(rtl::GetMem(sum + 1));
	if (block.bytes == nullptr) {
		return false;
	}
	std::size_t at = 0;
	for (int16_t i = 0; i < EnvTableCount; ++i) {
		if (EnvTable[i] != nullptr) {
			std::memcpy(block.bytes + at, EnvTable[i]->view().data(),
			            EnvTable[i]->size());
			at += EnvTable[i]->size();
			block.bytes[at++] = 0;
		}
	}
	block.bytes[at] = 0;
	block.length = static_cast<uint16_t>(sum + 1);
	return true;
}

// The run mode and, for a swapped run, the swap name buffer.
int16_t ChooseMode(uint16_t method_flags, uint16_t memory_needed_paras, ShortString<81> &buffer)
{
	if (method_flags == 0) {
		return ExecAndExit;
	}
	// A block of FFFFh paragraphs cannot be had, so the call reports the largest free one. An
	// exact fit does not count as enough.
	if (memory_needed_paras < dos::AllocateMemory(0xFFFF).largest_paras) {
		return NoSwapping;
	}
	auto mode = static_cast<int16_t>(method_flags);
	if (method_flags & SwapToFile) {
		ShortString<81> directory;
		if (!ChooseSwapDirectory(directory)) {
			mode = static_cast<int16_t>(mode & ~SwapToFile);
		} else if (dos::GetVersion().major >= 3) {
			// From version 3 on DOS makes up the name itself, so the buffer gets just the
			// directory; before that it gets a full unused name.
			mode = static_cast<int16_t>(mode | DosUniqueName);
			buffer = directory;
		} else if (!MakeUniqueSwapName(directory, buffer)) {
			// The names have run out: no swap file this time.
			mode = static_cast<int16_t>(mode & ~SwapToFile);
		}
	}
	return mode;
}

} // namespace

int16_t SpawnProgram(const String255 &program, const String255 &params, uint16_t method_flags,
                     uint16_t memory_needed_paras, bool new_environment)
{
	String255 name = program;
	String255 tail = params;
	RedirectionName stdin_name = nullptr, stdout_name = nullptr, stderr_name = nullptr;
	EnvBlock env;
	int16_t result = 0;

	SelectInterpreter();
	const int found = FindProgram(name);
	if (found < 1) {
		// The search answers errors as zero or negative numbers: -2 gives 0x0202.
		result = static_cast<int16_t>(ProgramNotFound - found);
	} else if (found >= 2 && InterpreterPath.empty()) {
		result = NoInterpreterKnown;
	} else {
		if (found == 2) {
			tail = InterpreterOptions + "/c " + name + " " + tail;
			name = InterpreterPath;
		} else if (found == 3) {
			tail = InterpreterOptions + tail;
			name = InterpreterPath;
		}
		// Searched once the tail is complete, so a redirection behind the interpreter's /c is
		// found too.
		const int p = FindFirstOf(tail, "<>");
		ShortString<81> buffer;
		if (p > 0 && !ParseRedirections(tail, p, stdin_name, stdout_name, stderr_name)) {
			result = RedirectionRefused;
		} else if (new_environment && !BuildEnvironment(env)) {
			result = NoEnvironmentMemory;
		} else {
			int16_t mode = ChooseMode(method_flags, memory_needed_paras, buffer);
			if (mode > 0) {
				if (env.length == 0) {
					mode = static_cast<int16_t>(mode | KeepEnvironmentBlock);
				}
				const int16_t prepared =
				    PrepareSwapSpace(static_cast<uint16_t>(mode), buffer);
				if (prepared < 0) {
					// -1 becomes 0x0101 and -2 becomes 0x0102.
					result = static_cast<int16_t>(0x0100 - prepared);
				}
			}
			if (result == 0) {
				// Called in pairs: the second exchange undoes the first.
				dos::ExchangeStartupVectors();
				result = RunSwapped(mode, name, tail, env.length, env.bytes,
				                    stdin_name, stdout_name, stderr_name);
				dos::ExchangeStartupVectors();
			}
		}
	}

	if (env.bytes != nullptr) {
		rtl::FreeMem(env.bytes, env.length);
	}
	ReleaseRedirections(stdin_name, stdout_name, stderr_name);
	return result;
}
