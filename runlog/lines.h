// A line said on the screen and written to the run log at once, the same text in both
// (the log without the screen's indent).
#pragma once

#include "platform/base/short_string.h"

#include <string>

// A light-red line on the screen, the colour set back to light grey after it, and the
// same text as a failure line of the run log.
void ErrorLine(const std::string &text);
void ErrorLine(const String255 &text);
void ErrorLine(const char *text);
// The text of the last ErrorLine, without its indent; empty before any.
const std::string &LastErrorText();
// A light-red line on the screen, a warning of the log; as_warning marks it a warning
// for the screen's dump as well.
void WarningLine(const std::string &text, bool as_warning = false);
// A grey line on the screen, an event of the log.
void EventLine(const std::string &text);
