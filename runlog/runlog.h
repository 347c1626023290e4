// The run log: one line a thing the run did, in the form FidoNet tools on Unix write
// (`+ 22 Dec 08:27:39 [4711] applied NODEDIFF.346 to NODELIST.339`): a mark, the local
// date and time, the process id, the text. Marks: + events, - details, ! failures,
// ? warnings. Lines are written as they happen, each with one appending write, so that a
// run killed half-way leaves every line before the kill and two runs' lines never mix
// within a line. A log that cannot be written is named once on the screen in light red,
// and the run goes on without it.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class LogMark : char { Event = '+', Detail = '-', Failure = '!', Warning = '?' };

// A log grown past this is renamed to its older generation when the next run opens it.
constexpr uint64_t LogRotateBytes = 1048576;

// The log of an automatic run, in the program's home.
inline constexpr std::string_view RunLogName = "KORVEL.LOG";

// Opens the run log, writes the opening line ("korvel 1.38a, <mode>, in <directory>")
// and sees that the closing line with the outcome and the exit code is written at every
// end of the program. KORVEL_LOG names the host file to use instead of home_log (a DOS
// path; empty: no log unless KORVEL_LOG names one); KORVEL_LOG=off keeps no log. A log
// over LogRotateBytes is first renamed to the older generation: its name with the last
// character replaced by 1 (KORVEL.LOG becomes KORVEL.LO1), unless KORVEL_LOG_ROTATE=off.
void OpenRunLog(const String255 &home_log, std::string_view version, std::string_view mode);

// True while lines go to a log.
bool RunLogged();

// One line of the log, without the leading blanks a screen line is indented by; nothing
// when there is none.
void LogLine(LogMark mark, std::string_view text);

// From GatherLogLines on, lines are kept, and WriteGatheredLines adds them with one write
// (the closing line's exit procedure does so too): for a block of many lines, such as an
// edition's change summary, which then costs one write instead of one a line.
void GatherLogLines();
void WriteGatheredLines();

// The outcome the closing line names ("done", "a file was not used"); without one the
// closing line tells the end by its exit code alone.
void SetRunOutcome(std::string_view outcome);

// The old generation's name for a log's name: its last character replaced by 1, or a 1
// added when it is one already.
std::string OlderGeneration(std::string_view log_name);

// The current directory of the current drive as a full DOS path ("C:\FIDO").
String255 CurrentDosDir();

// A DOS path as it was given, followed by the host path it resolves to in parentheses
// when the two differ in more than the separators' direction and letter case:
// "C:\FIDO\IN (/srv/fido/in)".
std::string ShownPath(const String255 &dos_path);
