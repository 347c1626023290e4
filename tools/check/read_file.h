// The check of a whole edition file, streamed through the edition check.
#pragma once

#include "apply/whole_file.h"
#include "platform/base/short_string.h"

// The file through the edition check (tools/check/edition.h), its day number taken from
// the name's extension.
struct EditionCheck;
uint16_t CheckEditionFile(const String255 &name, EditionCheck &check);
