// The automatic run's report, KORVEL.RPT in the home (apply/report.h lays it out): what the
// run gathers for it as it goes (each edition installed, each file not used and why, each
// processor that failed), and its writing, whole or not at all. It is written once the
// files are dealt with, before the processors run, so that a processor can post it; when
// a processor fails it is written again afterwards with that processor named, so that the
// file in the home tells the whole run.
#pragma once

#include "platform/base/short_string.h"

#include <string>

// Starts gathering: the run's time, and the node lines of every application.
void BeginRunReport();

// A nodediff applied: edition is the new edition's path, applied_to the old one's; diff
// the unpacked nodediff's name, inbound the file it came in.
void ReportApplied(const String255 &inbound, const String255 &diff, const String255 &applied_to,
                   const String255 &edition, const String255 &first_line);
// A file taken whole into the nodelist directory: path is where it went.
void ReportTakenWhole(const String255 &inbound, const String255 &path);
// A file not used: its failure line and the reason after it.
void ReportNotUsed(const std::string &line, const std::string &reason);
// A processor that failed: the line that says how.
void ReportFailedProcessor(const std::string &line);

// Writes the report through a temporary file renamed into place. One that cannot be
// written gets a warning line on the screen and in the log, and the last report is
// removed, so that it is never posted again; the run goes on.
void WriteRunReport();
// After the processors: writes the report again when any of them failed.
void WriteRunReportAfterProcessors();
