// The application of a nodediff with nothing written: the applier's own command loop runs
// with an observer, whose lines go through the check of the new edition (its CRC-16, line
// ends and line form) and the summary of the changes by node address.
#pragma once

#include "apply/applier.h"
#include "tools/check/changes.h"
#include "tools/check/edition.h"

extern EditionCheck NewEditionCheck;
extern ChangeSummary Changes;

// Runs the nodediff's commands against the nodelist, OutputName already made; on Done,
// NewEditionCheck (ended) and Changes hold what the new edition would be. The new edition's day is
// taken from the nodediff's numeric extension. Nothing on disk changes.
ApplyOutcome DryRunApply(const String255 &diff_name, const String255 &list_name);
