// The framed five-row banner at the top of a cleared screen: the program's title, its
// version and the copyright notice, written straight into video memory.
#pragma once

#include "platform/base/short_string.h"

inline constexpr ShortString<7> VersionText{"v1.38a"};
inline constexpr ShortString<63> NoticeText{
    "Copyright (C) 1996-2026 Korvel Developers. All rights reserved."};

// Clears the screen (light grey on black), draws the frame on rows 1 to 5 with the title,
// the version and the notice, and leaves the cursor at column 1, row 7, where the console
// output of the run begins.
void ShowBanner(const String255 &Title);
