// The automatic mode: for every nodediff section of KORVEL.CFG, each new file of the
// inbound directory is copied into the work directory, unpacked with the bulletin
// board's archiver when it is an archive, and applied to the edition it belongs to (the
// section's nodediffs in chain order), copied where the section says or taken into the
// nodelist directory; then the nodelist compilers run and the work directory is removed.
#pragma once

#include "platform/base/short_string.h"

// Exit codes of the automatic run, in the sysexits scheme.
constexpr int ExitAutoDone = 0;         // every file found was used (or none was found)
constexpr int ExitAutoFileUnused = 65;  // at least one file found could not be used
constexpr int ExitAutoNoArchivers = 69; // the archiver data files were not found
constexpr int ExitAutoProcessorFailed = 69; // a processor failed: the compile stays owed
                                            // (wins over ExitAutoFileUnused)
constexpr int ExitAutoNoWorkDir = 73;   // no real work directory could be made
constexpr int ExitAutoNoMark = 73;      // the mark of a compile owed cannot be written
constexpr int ExitAutoNoConfig = 78;    // KORVEL.CFG was not found or cannot drive a run

// True once any inbound file has matched any section in this run.
extern bool ArchiveFound;

// Makes the path the current directory: a leading drive letter and colon make that drive
// current, and a drive alone leaves its current directory as it is. False when it cannot
// be made current; the error is taken.
bool MakeCurrentDir(const String255 &path);

// Makes HomeDir the current directory (the root of a bare drive "C:"); should it be gone,
// the root of its drive.
void ReturnHome();

// The directory a processor command runs in: that of its program, the first word of the
// line, without the final backslash ("C:\NL\MAKENL.EXE C:\NL\NODELIST" gives C:\NL; a
// program in a root directory gives that root, "C:\" or "\"); HomeDir when the word
// names none.
String255 ProcessorDirectory(const String255 &command);

// What became of an archive handed to ExtractArchive.
enum class Extraction : uint8_t {
	Done,               // the archiver ran and the archive copy was deleted
	NoDefinition,       // ARCUTILS.DAT has no definition of the type: nothing ran
	DataFileUnreadable, // ARCUTILS.DAT cannot be opened or read (an empty one too)
	Stopped,            // the archiver ran too long and was stopped (said on the console):
	                    // what it left is not to be used
};

// What an extraction did: its result and, when the archiver ran, its command line and
// SpawnProgram's result (the high byte the kind).
struct ExtractRecord {
	Extraction Result = Extraction::NoDefinition;
	String255 Command;
	int16_t Status = 0;
};

// Unpacks the archive of the given type, lying in dir (the work directory or one of its
// subdirectories), which must be the current directory: the first ARCUTILS.DAT
// definition of the type gives the archiver, run through the command interpreter; the
// archive copy is deleted afterwards. Otherwise nothing runs and the archive stays as it
// is.
ExtractRecord ExtractArchive(const String255 &dir, const String255 &archive_name,
                             const ShortString<3> &archive_type);

// Runs the command line through the command interpreter named by COMSPEC, as
// " /C " + command; SpawnProgram's result. LastChildRanTooLong tells whether the child
// was stopped for running too long; a termination signal while it ran ends the program
// (auto/unattended.h).
int16_t RunThroughInterpreter(const String255 &command);

// The whole automatic run; ends the program with one of the exit codes above.
[[noreturn]] void AutoRun();
