// How the interpreter takes one command line, decided in one place: for RunLine, which
// carries it out, and for the shortcut korvel takes in the interpreter's place (direct.h),
// which starts a planned program itself and leaves every other plan to the interpreter.
// Free of file access but for the program search.
#pragma once

#include "command/line.h"
#include "spawn/host_program.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class LineStep : uint8_t {
	Nothing,  // an empty line, a label or a remark: nothing runs
	Pipeline, // segments joined by pipes
	Segment,  // one segment with redirections, or too long: RunSegment sees to it
	Internal, // one internal command
	Batch,    // one command naming a batch file
	NotFound, // one command naming no program
	Program,  // one command naming a host program
};

struct LinePlan {
	LineStep step = LineStep::Nothing;
	std::vector<std::string> segments; // the line split at its pipes
	Command command;                   // Internal, Batch, NotFound, Program
	ProgramFound program;              // Batch, NotFound, Program: what the search found
};

// The steps the interpreter takes for a line, in its order: what is left of it
// (CommandText, RunsNothing), its pipes, the longest line, redirections, an internal
// command, and the program search.
LinePlan PlanLine(std::string_view line);
