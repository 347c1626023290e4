// The drive table as start-up and tests set it: drives mapped to host directories, the
// current drive and directory found for a host directory, the KORVEL_DRIVE_<letter>
// settings that map them.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

// Maps a drive letter ('A' to 'Z') to a host directory, or unmaps it with an empty root.
// Used by start-up and by tests.
void MapDrive(char letter, std::string_view host_root);
std::string DriveRoot(char letter); // empty when unmapped

// Sets the current drive and its current directory from an absolute host directory, as
// start-up does with the host's current directory. False when no mapped drive holds it.
bool SetCurrentFromHost(std::string_view host_dir);

// A KORVEL_DRIVE_<letter>=<directory> setting: the drive's letter in upper case and the
// directory it maps the drive to (empty: unmapped). False for any other entry.
bool DriveSettingOf(std::string_view entry, char &letter, std::string_view &root);

// True when a program started now in the current directory, with this program's
// environment, would map the same drives (none is mapped to a relative directory, which it
// would take from its own start directory) and begin with the current drive and
// directories this one has: the same drive and directory found for the host directory,
// and every other drive at its root.
bool FreshStartSeesSameDrives();

} // namespace platform
