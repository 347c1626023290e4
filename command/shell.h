// The command interpreter's state and its operations: running command lines (pipes,
// redirections, internal commands, programs), batch files, and its output on handle 1.
#pragma once

#include "command/line.h"
#include "platform/dos/dos.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The exit code of the last command (ERRORLEVEL), the echo state of batch files, and an
// EXIT seen.
extern int ErrorLevel;
extern bool EchoOn;
extern bool ExitRequested;
// The command being run is the last thing the interpreter does (the one command of its
// /C line, no pipe, batch file or internal command around it): a host program may take
// over its process.
extern bool FinalCommand;

// A batch file being carried out, read whole when it starts.
struct BatchFile {
	std::string path; // DOS path
	std::vector<std::string> lines;
	std::size_t next = 0;            // index of the next line to run
	std::vector<std::string> params; // %0 as typed, then the arguments
	std::size_t shift = 0;           // SHIFTs so far
};

// The batch files running, CALLed ones on top of their callers.
extern std::vector<BatchFile> Batches;

// ---- Output and input (output.cpp) ----

// Text to handle 1 as it is, and a line with CR LF.
void Say(std::string_view text);
void SayLine(std::string_view text = {});
// One byte from handle 0; -1 at its end.
int ReadKey();
// The DOS message for an error of a file operation.
std::string_view ErrorText(dos::Error error);
// A directory and a name joined with one backslash (none after a drive or separator).
std::string JoinDos(std::string_view dir, std::string_view name);

// ---- Lines and commands (exec.cpp) ----

// Runs one command line: REM and labels do nothing; otherwise its pipe segments in turn,
// each with its redirections in place.
void RunLine(std::string_view line);
// Runs one command whose redirections are already in place. With call, a batch file it
// names returns to the caller.
void RunCommand(std::string_view text, bool call = false);

// ---- Programs (programs.cpp) ----

// Finds the program a command names (the DOS search, then host programs) and runs it:
// a batch file in this interpreter, anything else as a host process.
void RunProgram(const Command &command, bool call);
// Runs what the search found for the command (FindCommandProgram), or says it found none.
void RunFoundProgram(const Command &command, const ProgramFound &program, bool call);

// ---- Internal commands (builtins.cpp, files.cpp, batch.cpp) ----

void RunInternal(const Command &command);

// Each returns true on success (ERRORLEVEL 0) and says why on failure (ERRORLEVEL 1).
bool InternalDel(std::string_view tail);
bool InternalCopy(std::string_view tail);
bool InternalRen(std::string_view tail);
bool InternalType(std::string_view tail);

// Batch control; these leave ERRORLEVEL to the commands they run.
void StartBatch(const std::string &dos_path, std::string_view typed_name, std::string_view tail,
                bool call);
void InternalGoto(std::string_view tail);
void InternalIf(std::string_view tail);
void InternalFor(std::string_view tail);
void InternalShift();
