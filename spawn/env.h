// Environment lookup, the character-set search the command parsers share, and the choice
// of the command interpreter that runs batch files and bare interpreter runs.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>

// A program-supplied environment. When installed, every lookup reads it instead of the
// process environment. Each entry is NAME=value or absent (a null pointer). The table
// belongs to whoever installs it; the program itself installs none.
extern const String255 *const *EnvTable; // null: no table installed
extern int16_t EnvTableCount;

void InstallEnvTable(const String255 *const *entries, int16_t count);
void RemoveEnvTable();

// The command interpreter's full path (empty while none is known) and the options that
// followed it in COMSPEC (empty, or ending in one space).
extern String255 InterpreterPath;
extern String255 InterpreterOptions;

// Characters that end an interpreter path and a redirection file name. The backslash is
// not one of them, so C:\DOS\COMMAND.COM stays whole; a forward slash ends a name.
extern const ShortString<13> NameSeparators;

// 1-based position of the first character of s found in set; 0 when there is none.
int FindFirstOf(const String255 &s, const String255 &set);

// True when entry begins with name (letters compared without regard to case) directly
// followed by "=".
bool EnvEntryMatches(const String255 &name, const String255 &entry);

// Index of the first present EnvTable entry that matches name; -1 when none does or no
// table is installed.
int FindEnvEntry(const String255 &name);

// The value of an environment variable; empty when it does not exist.
String255 GetEnvValue(const String255 &name);

// Finds the interpreter a COMSPEC value names: the path before its options
// ("Z:\COMMAND.COM /E:512"), or else the value whole, a host path whose slashes are no
// options ("/usr/lib/korvel/z/COMMAND.COM"). path receives the program found in full and
// options the options (empty, or ending in one space); the result is FindProgram's (below
// 1: none found).
int FindInterpreterSetting(const String255 &value, String255 &path, String255 &options);

// Chooses the interpreter from COMSPEC, falling back to COMMAND.COM in the current
// directory or along PATH. Once an interpreter is known it is kept for the run.
void SelectInterpreter();

// Start-up of child execution: no EnvTable, no interpreter known.
void InitChildExecution();
