// Selection of the newest numbered edition (NODELIST.334, NODEDIFF.341): among the files
// of a base name whose extension is made of digits only, the one written last. The date
// and time decide, not the number.
#pragma once

#include "platform/base/short_string.h"

// True when every character is a digit 0 to 9; an empty text passes.
bool IsAllDigits(const String255 &s);

// ListName := the newest NODELIST.* of the current directory, without directory; empty
// when there is none.
void SelectNewestNodelist();
// DiffName := the newest NODEDIFF.* of the current directory, likewise.
void SelectNewestNodediff();
// ListName := NodelistDir, "\" and the newest "<base>.*" there; empty when there is none.
void SelectNewestTargetList(String255 base);
