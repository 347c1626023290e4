// Exit codes of korvel-check, in the sysexits scheme korvel uses; after the run-time error
// report the exit code is the DOS error number instead.
#pragma once

constexpr int CheckPassed = 0;         // the edition verifies; the nodediff applies and verifies
constexpr int CheckUsage = 64;         // the parameters are wrong: the usage text
constexpr int CheckMalformed = 65;     // a fault of form, or a nodediff that does not apply
constexpr int CheckNotFound = 66;      // a file or directory not found or not readable
constexpr int CheckCannotWrite = 73;   // catching up: an edition could not be written
constexpr int CheckOutOfSequence = 75; // the nodediff is not for this edition
constexpr int CheckWrongChecksum = 65; // the form holds but the CRC-16 is not the one claimed:
                                       // a refused edition, as korvel's
