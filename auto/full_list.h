// A full nodelist edition taken into the nodelist directory is judged as a new edition the
// applier writes is: by its own first line, which must be an edition's and state the
// checksum of the rest, and that checksum must hold. Whatever else arrives under a list's
// name (a file cut short, no list at all) is never taken for the list.
#pragma once

#include "auto/config.h"
#include "platform/base/short_string.h"

// True when a file of that name in the nodelist directory is an edition: its base name is
// NODELIST or the TARGETLIST of a section that applies nodediffs.
bool IsEditionName(const String255 &name);

// Whether the unpacked file at path may take the name dest in the nodelist directory.
// A file under an edition's name (IsEditionName) is a full list: its first line must have
// CR LF after it and give a day number; its checksum must be stated and hold, and under
// VERIFY=NO a wrong or missing one is a light-red warning instead; and no edition newer by
// its first line may stand at dest. Any other file (nodediffs for korvel-check to catch up
// with, say) is taken as it is. False, with the reason noted for the file's failure line,
// when it may not.
bool FullListTakes(const DiffSectionRecord &section, const String255 &path, const String255 &dest,
                   const String255 &inbound);
