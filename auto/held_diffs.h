// The nodediffs of one section of the automatic run, applied in chain order: each to the
// target edition whose first line is its own first line, whatever the files' times, the
// one making the oldest edition first, so that missed weeks are caught up in one run and
// across the year's end. A nodediff whose edition is already there is counted as used.
#pragma once

#include "apply/chain.h"
#include "auto/config.h"
#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>

// Nodediffs a section takes in one run; further inbound files wait for the next run.
constexpr std::size_t MaxHeldDiffs = MaxChainFiles;

// What became of a nodediff of the section.
enum class DiffOutcome : uint8_t {
	Waiting,        // not yet taken
	Applied,        // its new edition written
	AlreadyApplied, // its new edition was already there, whole
	Failed,         // the application failed (the applier said why)
	Unchained,      // no edition here has its first line
	Rival,          // another nodediff following the same edition was applied
	Backwards,      // it would make an edition no later than the one it follows
	NotNeeded,      // came late: an edition here is newer than the one it makes
};

// One nodediff unpacked into the work directory, waiting for its turn.
struct HeldDiff {
	ShortString<12> inbound; // the inbound file it came in
	String255 path;          // the unpacked nodediff
	ChainFile diff;          // its name, first lines and ages
	DiffOutcome outcome = DiffOutcome::Waiting;
	bool made_already = false; // NotNeeded: the edition here is the one it makes
	int rival = -1;            // Rival: the nodediff applied instead (an index of the table)
	// The edition the outcome names: AlreadyApplied, the one it makes, here already;
	// NotNeeded, the newest here; Rival, the one both follow; Unchained, one here whose
	// line ends are line feeds alone, else the newest here (empty when there is none).
	ShortString<12> edition;
	// Failed: why, the line after its own; NotNeeded and Unchained: the first line of
	// the edition named.
	String255 reason;
};

// Reads the first line of the unpacked nodediff and the first line it gives.
void ReadHeldDiff(HeldDiff &held);

// Applies the section's held nodediffs to the editions of its TargetList in NodelistDir,
// in chain order, and disposes of each one used at once (KillOldList, KillDiff), before a
// Ctrl-Break is honoured. A nodediff not used stays in the inbound directory with a line
// that says why. One that came late, whose edition is no newer than the newest here, is
// not needed: a grey line says so, and KillDiff deletes it (else it is remembered, see
// auto/late.h). True when every one was used or not needed.
bool ApplyHeldDiffs(const DiffSectionRecord &section, HeldDiff *held, std::size_t count);
