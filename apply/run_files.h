// The names the applier works on, shared with the driver and the automatic mode.
#pragma once

#include "platform/base/short_string.h"

// The nodediff and the nodelist of the run: the two parameters, upper-cased, or the
// editions the selection found.
extern String255 DiffName;
extern String255 ListName;

// The configured nodelist directory, without a trailing backslash; set by the
// configuration of the automatic mode.
extern String255 NodelistDir;
