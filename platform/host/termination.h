// The end of the program by a termination signal (SIGTERM, SIGHUP): the file being
// written is removed, so that no unfinished file stays behind, and the program ends with
// exit code 128 + the signal number.
#pragma once

#include <string>

namespace platform
{

// Catches SIGTERM and SIGHUP for the rest of the run; a SIGHUP ignored when the program
// started (nohup) stays ignored. Part of the start-up.
void InstallTerminationHandlers();

// The file to remove should a termination signal end the run now (a host path; one at a
// time). False when the path is too long; nothing is then registered.
bool RemoveHostFileOnTermination(const std::string &host_path);
// Removes the registered file now, for an orderly end by a termination signal.
void RemoveUnfinishedFile();
// Nothing to remove any more (the file was completed or deleted).
void KeepOnTermination();

// Holds back termination signals until the release, for a step that creates a file and
// registers it: a signal in between would leave the file behind. Not nested.
void HoldTermination();
void ReleaseTermination();

} // namespace platform
