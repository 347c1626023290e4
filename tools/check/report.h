// korvel-check's messages: reports on standard output, errors and warnings in light red
// on standard error (colour on a terminal); --quiet leaves only the errors.
#pragma once

#include "apply/changes.h"
#include "tools/check/edition.h"

#include <string>
#include <string_view>

extern bool Quiet;
// The first error line said since it was last cleared, for the report's reason.
extern std::string FirstError;

void Say(std::string_view line);
void SayError(std::string_view line);

// The edition's faults, a screenful of them and then their count, and its summary line:
// "NODELIST.341 verified: day 341, 152 nodes, 1 zone, 4 nets, checksum 36431." for a
// whole check, "NODELIST.341: day 341, checksum 36431 holds." for a checksum alone, and
// "NODELIST.348 would verify: day 348, checksum 12345." for the result of a dry run. The
// exit code its verdict gives.
int ReportEdition(std::string_view name, const EditionCheck &check, bool dry);

// The entries of a change summary (a screenful) and the line of counts.
void ReportChanges(const ChangeSummary &changes);
