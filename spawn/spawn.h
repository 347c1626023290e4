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
int16_t SpawnProgram(const String255 &program, const String255 &params, uint16_t method_flags,
                     uint16_t memory_needed_paras, bool new_environment);
