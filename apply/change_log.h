// The run log's account of an application: while a nodediff is applied its lines go also
// into the summary of changes by node address (changes.h), and when the new edition
// stands, the log gets what was applied to what, the counts of nodes added, removed and
// changed, and up to ListedEach of each by address.
#pragma once

#include "apply/changes.h"
#include "platform/base/short_string.h"

// Begins the summary for the next application; nothing while no run log is kept and no
// report gathered (GatherReport, apply/report.h), whose node lines it then also makes.
void WatchChanges();
// The summary of the last application watched.
const ChangeSummary &AppliedChangeSummary();
// Stops feeding the summary (after the application, done or failed).
void EndWatchingChanges();

// The log lines of an application done: diff_name applied to list_name gave OutputName.
void LogApplied(const String255 &diff_name, const String255 &list_name);

// The log line of one entry: "+ 1337:3/150", "- 1337:2/999", "~ 1337:1/125 INA:..." (a
// changed node with its new line from the first field that differs).
std::string ChangeLogText(const ChangeEntry &entry);
