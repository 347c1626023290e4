// The automatic run's reporter: what each step did, turned into the screen's lines, the
// run log's lines, the reason lines and the report's entries, in the order they happen.
// Each inbound file found, copied, unpacked and disposed of, each deletion and its reason,
// each processor and how it ended; the run's outcome. The other files of the run say a
// line of their own on the screen and in the log only through runlog/lines.h.
#pragma once

#include "auto/autorun.h"
#include "auto/config.h"
#include "auto/held_diffs.h"
#include "platform/base/short_string.h"

#include <cstdint>
#include <string>

// An inbound file matched a section: its line on the screen, and in the log its size and
// where it lies.
void SayFound(const String255 &name);

// What each step of an inbound file did, as the steps return it.

// The copy of the inbound file into the work directory (or a subdirectory of it).
enum class CopyIn : uint8_t {
	Copied,        // copied and verified, the directory entered
	DeviceName,    // named after a DOS device: never opened
	Link,          // no plain file (a link): never followed
	Failed,        // the copy could not be written or never verified
	DirNotEntered, // copied, but the directory cannot be entered
};
// What the copy is: an archive of a known type, or a file used as it is (Known).
enum class Recognition : uint8_t {
	Known,
	Unreadable,     // its first bytes cannot be read
	UnknownArchive, // named as an archive, but of no type Korvel knows
};
// What became of the one file of the work directory that is used.
enum class Disposal : uint8_t {
	Used,       // applied, copied or taken into the nodelist directory
	Failed,     // it failed before (its lines are said), or the application failed
	CopyFailed, // the copy to COPYTO or into the nodelist directory failed
	Nothing,    // the work directory held no file
	NotPlain,   // the file is a link or no regular file, and is never used
	Refused,    // a full list that is no edition, does not verify or is older than the one
	            // it would replace
	DeviceName, // the file is named after a DOS device, and is never opened
};

// The copy's log line with its CRC-32; the failure line of a copy that failed, its
// reason noted for the file.
void SayCopyIn(const String255 &name, const String255 &dir, CopyIn copy);
// The log line of a file used as it is (an empty type); the failure line of one that
// cannot be read or is of no known archive type.
void SayRecognised(const String255 &name, const ShortString<3> &type, Recognition recognised);
// How the archiver ran, in the log; a failure to start, a non-zero exit or a missing
// definition becomes the file's cause, and when the unpacked file cannot be used
// (unpacked false) its failure line follows.
void SayExtraction(const String255 &name, const ShortString<3> &type, const ExtractRecord &record,
                   bool unpacked);
// The file the work directory gave (the first one found), in the log.
void LogUnpacked(const String255 &archive, const String255 &unpacked);
// The unpacked file name copied to destination (into_nodelist: taken whole into the
// nodelist directory, verified): Used, its log line and the report's entry; CopyFailed,
// why, noted for the file.
void SayCopiedOut(const String255 &inbound, const String255 &name, const String255 &destination,
                  bool into_nodelist, Disposal disposal);
// Why the unpacked file was refused: the reason its failure line gets, whatever an earlier
// step noted.
void NoteFileRefused(const std::string &reason);

// The end of an inbound file: Used, its causes are forgotten (ForgetFileCauses); else the
// lines that say why it was not used, unless its failure line is said already (Failed),
// and the reason line. named is the copy's destination for CopyFailed, the unpacked
// file's name for DeviceName.
void SayFileEnd(const String255 &name, Disposal disposal, const String255 &named);

// A file deleted outside the work directory, and why; a file still there after its
// deletion gets a light-red line on the screen and a warning in the log instead.
void LogDeleted(const String255 &path, const std::string &why);

// The light-red reason line after a failure line, when there is a reason; the file counts
// as kept.
void SayReason(const std::string &reason);
// The file was used: its causes are cleared, a non-zero archiver exit stays a warning.
void ForgetFileCauses();

// A child stopped for running longer than KORVEL_CHILD_TIMEOUT: its light-red line, naming
// it ("Archiver", "Processor ...").
void SayChildStopped(const String255 &who);

// How a processor ran in its directory, as the run of it returns it.
enum class ProcessorEnd : uint8_t {
	Ended,       // it ran, and ended with the status
	Stopped,     // stopped, as it ran longer than KORVEL_CHILD_TIMEOUT
	NoDirectory, // not started: its directory cannot be entered
	NotFound,    // not started: its program was not found (the status says how)
};
struct ProcessorRun {
	ProcessorEnd end = ProcessorEnd::Ended;
	int16_t status = 0; // Ended, NotFound: as the interpreter returned it
};

// A processor's run in its directory dir, said while dir is still current: Ended 0, a grey
// line; Ended otherwise and NotFound (the program named), a light-red one; Stopped, the
// line that says so; and the log's line. NoDirectory, its line. Any but Ended 0 counts as
// failed, and the last lines a failed one wrote go into the log.
void SayProcessorRun(const String255 &command, const String255 &dir, const ProcessorRun &run);

// A configuration that cannot drive a run (anything but Read): its lines and the run's
// outcome.
void SayConfigRead(ConfigRead read);
// The archiver data files are missing: the lines that say where they were looked for.
void SayNoArchivers();
// A held nodediff given up, or a candidate refused, for lack of room: its line, and it is
// kept.
void SayHeldRefused(const String255 &diff_name, const String255 &first_line,
                    const String255 &inbound);
// Files of a section, waiting more than the run had room for: left for the next run.
void SayLeftForNextRun(uint32_t waiting, const String255 &inbound_name);

// A held nodediff whose edition was here already (AlreadyApplied): its grey line, at its
// turn, before its disposal is logged.
void SayAlreadyApplied(const HeldDiff &d);
// A held nodediff not used, once the section's sweep is over: NotNeeded, its grey line, and
// it is counted apart from those used and those kept; otherwise the light-red line that
// says why it is kept and the reason line. held is the section's table (for the rival).
void SayDiffNotUsed(const HeldDiff &d, const HeldDiff *held);
// One more file unpacked but left for the next run, as the run had no room for it.
void CountWaiting();

// Temporary files of a killed run removed at the start: how many, in the log.
void LogSwept(uint32_t removed);

// The outcome for the run log's closing line, from the counts of the run.
void SetAutoOutcome(int exit_code);
