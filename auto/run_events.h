// The automatic run's reporter: what each step did, turned into the screen's lines, the
// run log's lines, the reason lines and the report's entries, in the order they happen.
// Each inbound file found, copied, unpacked and disposed of, each deletion and its reason,
// each processor and how it ended; the run's outcome. The other rooms of the run put
// nothing on the screen that the log also holds but through these.
#pragma once

#include "auto/autorun.h"
#include "auto/config.h"
#include "platform/base/short_string.h"

#include <cstdint>
#include <string>

// A light-red line on the screen, the colour set back to light grey after it, and the
// same text as a failure line of the run log.
void ErrorLine(const std::string &text);
void ErrorLine(const String255 &text);
void ErrorLine(const char *text);
// The text of the last ErrorLine, without its indent; empty before any.
const std::string &LastErrorText();
// A light-red line on the screen, a warning of the log; as_warning marks it a warning
// for the screen's dump as well.
void WarningLine(const std::string &text, bool as_warning = false);
// A grey line on the screen, an event of the log.
void EventLine(const std::string &text);

// An inbound file matched a section: its line on the screen, and in the log its size and
// where it lies.
void SayFound(const String255 &name);
// The inbound file's copy in dir (the work directory or one of its subdirectories), with
// its CRC-32.
void LogCopiedToWork(const String255 &name, const String255 &dir);
// The copy into the work directory failed: why.
void NoteCopyFailed(const String255 &name);

// The archive's type and what its extraction did (an empty type: no archive Korvel
// knows). A failure to start, a non-zero exit or a missing definition becomes the file's
// cause, should it fail.
void NoteExtraction(const String255 &name, const ShortString<3> &type, const ExtractRecord &record);
// A file named as an archive whose first bytes show no known type.
void NoteUnknownArchive(const String255 &name);
// The file the work directory gave (the first one found), or that it gave none.
void LogUnpacked(const String255 &archive, const String255 &unpacked);
void NoteNothingUnpacked();

// Why a copy of the unpacked file where the section says failed.
void NoteCopyOutFailed(const String255 &name, const String255 &destination, bool verified);
// Why the unpacked file was refused: the reason its failure line gets, whatever an earlier
// step noted.
void NoteFileRefused(const std::string &reason);
// A copy of the unpacked file where the section says.
void LogCopiedOut(const String255 &name, const String255 &destination);

// A file deleted outside the work directory, and why; a file still there after its
// deletion gets a light-red line on the screen and a warning in the log instead.
void LogDeleted(const String255 &path, const std::string &why);

// The light-red reason line that follows a file's failure line, from the first cause
// noted for the file; then the causes are cleared for the next file.
void SayFileReason();
// The light-red reason line after a failure line, when there is a reason; the file counts
// as kept.
void SayReason(const std::string &reason);
// The file was used: its causes are cleared, a non-zero archiver exit stays a warning.
void ForgetFileCauses();

// After a processor ran in its directory: a grey line when it ended 0, a light-red one
// otherwise (the program not found named), and the log's line. One stopped for running
// too long (finished false) has had its line: only the log's follows.
void SayProcessorEnd(const String255 &command, const String255 &dir, int16_t status, bool finished);

// A processor whose directory cannot be entered (its line said so): counted as failed.
void SayProcessorNotRun();

// A nodediff found not needed: counted apart from those used and those kept.
void CountNotNeeded();
// One more file unpacked but left for the next run, as the run had no room for it.
void CountWaiting();

// Temporary files of a killed run removed at the start: how many, in the log.
void LogSwept(uint32_t removed);

// The outcome for the run log's closing line, from the counts of the run.
void SetAutoOutcome(int exit_code);
