// The program's entry: start-up in its fixed order, the two parameters, the choice of the
// run mode, the usage text and the "not found" messages.
#pragma once

#include "platform/short_string.h"

// The nodediff and the nodelist of the run, upper-cased from the two parameters.
extern String255 DiffName;
extern String255 ListName;

int KorvelMain(int argc, char** argv);
