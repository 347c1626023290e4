// One child run in one of three modes: exec-and-exit (-1), without swapping (0), or with
// the program swapped out to the medium prepared in SwapInfo (the method flags, positive).
#pragma once

#include "platform/base/short_string.h"
#include "platform/dos/dos.h"
#include "spawn/redirection.h"

#include <cstdint>

constexpr int16_t ExecAndExit = -1;
constexpr int16_t NoSwapping = 0;

constexpr int16_t LayoutError = 0x0102;
constexpr int16_t NoSwapMedium = 0x0500;
constexpr int16_t ExecFailedBase = 0x0300;
constexpr int16_t RedirectionFailedBase = 0x0600;

// Puts the named file on standard handle h (0 input; 1 and 2 output, appending when the
// name begins with ">") and keeps a duplicate of what was there in slot (FFFFh when there is
// no name). On failure nothing is left open and the DOS error of the failed call is the
// answer.
dos::Error ApplyRedirection(RedirectionName name, uint16_t h, uint16_t &slot);

// Runs the child program (a full DOS path) with the parameter string as its command tail
// and the environment block (env_length bytes; 0 for a copy of the program's environment).
// Returns the child's termination type x 256 + exit code, or 0x0102, 0x0300 + DOS error,
// 0x0500, 0x0501, 0x0502 or 0x0600 + DOS error. The swap space is released on every path.
int16_t RunSwapped(int16_t mode, const String255 &program, const String255 &params,
                   uint16_t env_length, const uint8_t *env_block, RedirectionName stdin_name,
                   RedirectionName stdout_name, RedirectionName stderr_name);
