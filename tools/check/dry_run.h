// The application of a nodediff with nothing written: the applier's own command loop runs
// with an observer, whose lines go into the checksums of the new edition and of the old
// one (the lines the commands copy and drop are all of it), each against its first line's
// claims, and into the summary of the changes by node address. So both editions are read
// once. The line form of an edition is the check of a whole file (read_file.h).
#pragma once

#include "apply/applier.h"
#include "apply/changes.h"
#include "tools/check/edition.h"

extern EditionCheck OldEditionCheck; // its first line's claims and checksum only
extern EditionCheck NewEditionCheck; // likewise
extern ChangeSummary Changes;

// Runs the nodediff's commands against the nodelist, OutputName already made; on Done,
// NewEditionCheck (ended) and Changes hold what the new edition would be. The new edition's day is
// taken from the nodediff's numeric extension. Nothing on disk changes. With for_report,
// every node changed goes into ReportNodes (apply/report.h) and the nodes the new edition
// lists are counted.
ApplyOutcome DryRunApply(const String255 &diff_name, const String255 &list_name,
                         bool for_report = false);

// True when the old edition's checksum, as the commands read it, is the one its first line
// claims, and they read the file whole: as many bytes as it has (a final Ctrl-Z aside).
// A file the line rules read otherwise (other line ends, long lines, a Ctrl-Z inside) has
// another length or checksum and needs the check of the whole file for its faults.
bool OldEditionHolds(const String255 &list_name);
