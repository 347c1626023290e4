// The late nodediffs a section keeps (KILLDIFF=NO): the run that finds one not needed says
// so, and KORVEL.LAT in the home remembers it by its inbound name, size and time, so that
// later runs pass over it with a line in the run log only, until it changes or goes. The
// file holds one line a nodediff, in the form of auto/seen.h.
#pragma once

#include "auto/config.h"
#include "platform/dos/dos.h"
#include "platform/base/short_string.h"

// Inbound files remembered at most; a further one is said again in the next run.
constexpr std::size_t MaxLateFiles = 256;

// True when the inbound file of the search record was found not needed in an earlier run
// and stays as it was then: it is passed over, with a line in the log. Never for a section
// that deletes what it finds not needed.
bool PassOverNotNeeded(const DiffSectionRecord &section, const dos::SearchRecord &inbound);

// Remembers the inbound file of that name, found not needed now and kept.
void RememberNotNeeded(const String255 &inbound_name);

// Writes what this run remembers (the files said now and those passed over) to KORVEL.LAT,
// in one step, or removes it when nothing is remembered; a failure is a warning in the log.
void SaveNotNeeded();
