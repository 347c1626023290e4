// The new edition's writer: the one place where the bytes of a new nodelist go. They are
// gathered in a large output buffer and written in large blocks to a temporary file in the
// edition's own directory, which takes the edition's name in one step only when it is
// complete. So a run that fails, or is ended by a signal, never leaves a cut-off edition
// under its final name, and a file already there stays untouched until the new one is whole.
//
// Every byte also goes through NewEditionSum (apply/verify.h), so that the edition can be
// judged against its own checksum between FlushEdition and FinishEdition.
//
// Use: BeginEdition, PutEdition as often as needed, FlushEdition, then FinishEdition;
// AbandonEdition on any failure. Every failure leaves its I/O error pending and, when the output
// itself failed, its number in EditionError.
#pragma once

#include "platform/base/short_string.h"
#include "platform/rtl/rtl.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t OutputBufferSize = 65536; // bytes gathered before each write

// Where the bytes go: into the new file, or only into EditionCrc (a dry run: nothing is
// created, renamed or deleted).
enum class EditionTarget : uint8_t { File, Checksum };

extern EditionTarget EditionMode; // File unless a caller chooses the dry run
extern uint32_t EditionCrc;       // Checksum mode: the CRC-32 of the bytes put so far
extern uint64_t EditionBytes;     // bytes put since BeginEdition
extern String255 EditionTempName; // the temporary file; empty when none exists
extern rtl::File OutputFile;      // the temporary file while it is written
extern uint8_t *OutputBuffer;     // taken from the heap by BeginEdition
extern std::size_t OutputFill;    // bytes waiting in OutputBuffer
// The error number the output met (a short write is 101, see dos::LastWriteLimit; 5 no
// permission to create the temporary file); 0 while it is well.
extern uint16_t EditionError;
// EditionError after a Ctrl-Break: the edition is abandoned before it takes its name.
constexpr uint16_t EditionBreak = 255;

enum class EditionStart : uint8_t {
	Started,
	NoMemory,   // no output buffer; nothing created, no error pending
	Refused,    // the final name cannot be replaced (a FIFO, device, directory or read-only
	            // file stands there) or its directory cannot be reached: error pending
	NotCreated, // the temporary file cannot be created: error pending and in EditionError
};

// Takes the output buffer and creates the temporary file beside final_name: its base name
// and an extension "$" and two letters or digits, which no search for a numbered edition
// takes, chosen so that runs writing the same edition at once each have their own. A
// termination signal from now on removes it.
EditionStart BeginEdition(const String255 &final_name);
// Makes the new edition begun no more readable than source, a file it is made from.
void LimitEditionReaders(const String255 &source);

// Adds bytes to the edition. A block write that stores less (a full disk) leaves error
// 101 pending; after any failure further bytes are dropped.
void PutEdition(const uint8_t *bytes, std::size_t count);

// Writes what the buffer holds, so that NewEditionSum covers every byte put. False (error
// pending) when it was not all stored.
bool FlushEdition();

// Writes the rest of the buffer, closes the temporary file and gives it the final name,
// replacing a file there in one step. False when any of that failed: the error is pending,
// the temporary file is left for AbandonEdition.
bool FinishEdition(const String255 &final_name);

// Closes and deletes the temporary file if there is one and releases the buffer. Their
// failures are left pending.
void AbandonEdition();
