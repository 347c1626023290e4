// The program's one way of running another program: the run request, with the choice of
// the run mode and of the swap medium.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>

// Result codes besides the child's status (type x 256 + exit code) and those of the run.
constexpr int16_t NoMediumPrepared = 0x0101;
constexpr int16_t ProgramNotFound = 0x0200; // + the search's error number
constexpr int16_t NoInterpreterKnown = 0x0207;
constexpr int16_t NoEnvironmentMemory = 0x0400;
constexpr int16_t RedirectionRefused = 0x0600;

// Runs program (empty: the command interpreter itself) with the parameter string, whose
// redirections are taken out and applied. Method flags 0 select exec-and-exit; otherwise
// the program is swapped out to an allowed medium when memory_needed_paras is at least the
// largest free block. With new_environment the child's environment is built from EnvTable.
//
// The answer is one number: the child's exit code n as n; a child ended by the interrupt
// signal as 100h + the signal number, by another signal as 200h + the signal number (a
// child that divides by zero is a host process ended by its arithmetic-error signal:
// 208h); a program that cannot be started as 300h + the DOS error (2 not found, 5 access
// denied, 8 not enough memory, 11 not a host program); 200h when the program is not found,
// 207h when a batch file needs an interpreter and none is known, 101h when no swap medium
// can be prepared (a swap directory too long for the swap file's name counts as none),
// 6xxh when a redirection fails (602h: the input file is missing). The automatic mode
// ignores the answer.
//
// Exec-and-exit writes the program's end-of-run results, such as the screen dump, first;
// the child's exit code is then the program's. When the child cannot be started the
// program ends with the DOS error as its exit code (2, 5, 8 or 11).
int16_t SpawnProgram(const String255 &program, const String255 &params, uint16_t method_flags,
                     uint16_t memory_needed_paras, bool new_environment);
