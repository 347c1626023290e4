// The automatic mode's configuration, read from KORVEL.CFG in the start directory: the
// inbound and nodelist directories, the nodelist compiler commands and one DiffSection
// record for each NODEDIFF= ... ENDDIFF block; also the program's own directory and its
// scratch directory.
#pragma once

#include "apply/run_files.h"
#include "platform/base/short_string.h"

#include <cstdint>

constexpr uint16_t MaxProcessors = 10;
constexpr uint16_t MaxSections = 500;

// One NODEDIFF= block. All zeros (names empty, flags false) when the block opens.
struct DiffSectionRecord {
	ShortString<12> InboundName; // name or wildcard pattern searched for in InboundDir
	ShortString<12> TargetList;  // nodelist an unpacked nodediff is applied to
	bool DiffFile = false;       // the unpacked file is a nodediff to apply
	ShortString<80> CopyTo;      // where the unpacked file is copied, as given
	bool KillDiff = false;       // delete the inbound file afterwards
	bool KillOldList = false;    // delete the superseded nodelist after applying
	bool NoVerify = false;       // VERIFY=NO: a new edition's wrong checksum only warns
};

// Directory of the program's own file, without the trailing backslash ("C:\FIDO", or the
// bare drive "C:" for a program in a root directory).
extern String255 HomeDir;
// HomeDir followed by "\!99": the automatic run's scratch directory.
extern String255 WorkDir;
// INBOUND= and NODELIST=, without a trailing backslash; empty when absent. NodelistDir is
// shared with the newest-edition search and declared with it (apply/run_files.h).
extern String255 InboundDir;

// PROCESSOR= command lines in file order: entries 0 to ProcessorCount - 1.
extern String255 ProcessorCommands[MaxProcessors];
extern uint16_t ProcessorCount;

// NODEDIFF= blocks in file order: records 0 to SectionCount - 1.
extern DiffSectionRecord DiffSection[MaxSections];
extern uint16_t SectionCount;

// Sets HomeDir and WorkDir from the program's own path.
void SetHomeDir();

// True when KORVEL.CFG is present in the current directory.
bool ConfigurationPresent();

enum class ConfigRead : uint8_t {
	Read,      // read, usable, and the directories made
	NotFound,  // KORVEL.CFG cannot be opened: nothing read, no directory made
	Unusable,  // read, but without INBOUND=, NODELIST= or any section, or with a directory
	           // value holding a control character: lines said so, no directory made
	NoWorkDir, // read, but no real directory could be made at WorkDir: nothing else made
};

// Sets HomeDir and WorkDir, reads KORVEL.CFG from the current directory and, when it can
// drive a run, makes WorkDir fresh (see MakeFreshDir), then InboundDir and NodelistDir
// level by level. A carriage return, a carriage return and line feed, or a line feed alone
// ends a line. A line of the form WORD=value whose word is no keyword gets a light-red
// warning line. A read error or a failed close ends the program with the run-time error
// report. Lines beyond the tables' room (more than MaxProcessors commands, more than
// MaxSections blocks) are ignored; an extra block is still read to its ENDDIFF so that its
// lines do not count as top-level ones.
ConfigRead ReadConfiguration();
