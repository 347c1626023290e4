// Program file search by the DOS rules, and the path analysis underneath it: a name is
// split into drive, directory, base name and extension, its directory made absolute and
// canonical by DOS itself, and what it denotes reported in one flag word.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>

// The parts of the last analysed name, overwritten by every analysis.
extern ShortString<2> PathDrive; // "C:"
extern ShortString<66> PathDir;  // "\WORK\", "\" for a root directory
extern ShortString<8> PathBase;
extern ShortString<4> PathExt; // ".EXE", empty without an extension

// Flag word of a successful analysis.
constexpr uint16_t HasWildcard = 0x0001;
constexpr uint16_t HasExtension = 0x0002;
constexpr uint16_t HasBaseName = 0x0004;
constexpr uint16_t HasDirectory = 0x0008;
constexpr uint16_t HasDrive = 0x0010;
constexpr uint16_t FileFound = 0x0020;
constexpr uint16_t AttributeBits = 0x7F00; // the DOS attribute byte's low 7 bits, << 8

// Analysis errors.
constexpr int PathNoSuchDrive = -1;    // the drive's current directory cannot be read
constexpr int PathBadDirectory = -2;   // the directory cannot be entered or examined
constexpr int PathBadName = -3;        // a dot form followed by other characters
constexpr int PathBadDriveLetter = -4; // the character before the colon is no drive
constexpr int PathTooLong = -5;        // a directory longer than 66 characters
constexpr int PathCriticalError = -6;  // for example a drive that is not ready

// FindProgram's result for an empty name when no interpreter is known.
constexpr int NoInterpreter = -7;

// Analysis mode: a name that denotes a directory counts as not found.
constexpr uint16_t FilesOnly = 0x0001;

// Analyses name under a critical-error handler of its own, fills the four parts and, on
// success, out with the full path (out may be the name itself). Returns the flag word,
// or a negative error with out emptied. The current directory of every drive, the disk
// transfer address and the critical-error handler are as before on return.
int AnalysePath(const String255 &name, uint16_t mode, ShortString<2> &drive, ShortString<66> &dir,
                ShortString<8> &base, ShortString<4> &ext, String255 &out);

// True when DOS reports attributes for path and it is not a directory.
bool FileExists(const String255 &path);

// Tries name with .COM, .EXE and .BAT in that order; on success name holds the file found
// and the result is 1 (program) or 2 (batch file); 0 leaves name as it was.
int TryProgramExtensions(String255 &name);

// Resolves a program name in place to the full path of its file: 1 program file, 2 batch
// file, 3 empty name with an interpreter known, 0 not found, -1 to -6 the name's analysis
// failed (-3 also for wildcards or no file name), -7 empty name and no interpreter.
// A name without drive and directory is also looked for along PATH.
int FindProgram(String255 &name);
