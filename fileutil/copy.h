// File checksums and copies: the CRC-32 of IEEE 802.3 over a file, its eight-digit text,
// a copy verified by comparing checksums and a plain copy. Also the unit's start-up step,
// which installs the program-wide allocation-failure policy.
#pragma once

#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>

// The CRC-32 table (reflected polynomial 0xEDB88320), constant data: the reference the
// library's CRC is checked against.
extern const uint32_t CrcTable[256];

constexpr uint32_t CopyBlockSize = 16u << 20;      // bytes asked of the host per copy step
constexpr std::size_t CopyBufferSize = 65536;      // bytes per read and write where the host
                                                   // cannot copy inside itself
constexpr std::size_t ChecksumBufferSize = 262144; // bytes checksummed per read

// Installs AllocationFailureHandler for the whole run. Called once at start-up.
void InitCopyUnit();

// The program-wide heap policy: a request that cannot be met yields no block instead of
// ending the program. Every caller of the heap tests for the missing block.
bool AllocationFailureHandler(std::size_t size_bytes);

// Upper-case hexadecimal digits, leading zeros always written: 2, 4 and 8 characters.
String255 HexByte(uint8_t value);
String255 HexWord(uint16_t value);
String255 HexLong(uint32_t value);

// The running CRC over a block of bytes (start with 0xFFFFFFFF, complement at the end),
// computed by libdeflate with the processor's carry-less multiply where it has one.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t *bytes, std::size_t count);
// The same, one table lookup a byte: the reference.
uint32_t UpdateCrc32ByTable(uint32_t crc, const uint8_t *bytes, std::size_t count);

// The checksum text of a file's contents. "00000000" for an empty file, and also when the
// file cannot be opened (three attempts, no pause) or no checksum buffer can be had.
enum class CopyKeep : uint8_t { Durable, Scratch };

// A read or close failure stops the program with the run-time error report.
String255 FileCrc32(String255 path);

// Why the latest copy failed: a DOS error number (101 a full disk); 0 when it did not fail
// on a file operation (a source that could not be opened, no buffer, a mismatch).
extern uint16_t CopyError;
// The checksum text of the latest verified copy (that of its source and of the copy).
extern String255 VerifiedCrc32;

// Both copies, but for a scratch copy, write a temporary file beside the destination and
// give it the destination's name in one step once it is whole (fileutil/replace.h): a
// failed copy, or one ended by a termination signal, leaves the destination exactly as it
// was. No failure of a file
// operation stops the program; each is a false result with CopyError set.

// Copies the file of the given name from the source directory to the destination directory
// (a missing trailing backslash is added; an empty directory is the root of the current
// drive), replacing a file of that name there. The source's checksum is computed once; the
// copy's is computed before it takes its name, and the copy is made again on a mismatch,
// three copies at most. True when the copy's checksum equals the source's and it stands at
// the destination. False, with the destination untouched, when the source cannot be opened
// or read, when the destination is the source file itself, when no buffer can be had, when
// the copy cannot be written whole (a full disk is not tried again) or never verifies.
// A Durable copy is on the medium before it takes its name. A Scratch copy (one into the
// automatic run's work directory, which nothing is kept from) is written under its own
// name, neither committed nor renamed, and a failed or unverified one is removed: nothing
// stood there that it could spoil.
bool VerifiedCopy(String255 file_name, String255 source_dir, String255 dest_dir,
                  CopyKeep keep = CopyKeep::Durable);

// Copies the source file to exactly the destination path, replacing a file there. True when
// the whole file was copied and stands there; false, with the destination untouched, when
// the source cannot be opened, when the destination is the source file itself, when no
// buffer can be had or the copy could not be written whole.
bool PlainCopy(String255 source_path, String255 dest_path);
