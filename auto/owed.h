// The compile a run owes the mailer: from the moment a run installs a new edition until
// every nodelist compiler has ended with exit status 0, the home holds the mark
// KORVEL.OWE, listing the superseded editions that KILLOLDLIST deletes once the compilers
// have succeeded. Until then the mailer's index still points at them. A run that ends in
// between (a failing compiler, a signal, a kill) leaves the mark, and every later run
// compiles again while it stands.
#pragma once

#include "platform/base/short_string.h"

#include <string_view>

// The mark's name in the home.
inline constexpr std::string_view OwedMarkName = "KORVEL.OWE";

// Reads the mark left by an earlier run, if there is one, at the start of a run (HomeDir
// and NodelistDir set): the compile is then owed, and the editions it lists wait for it.
void ReadOwedMark();

// True when the compile is owed: a mark was read, or this run installed an edition.
bool CompileOwed();

// A new edition is installed at `installed`, and `superseded` (empty: none) is to go once
// the compilers have succeeded, or, `unread` (written by this run, so no processor has read
// it), at once: the caller deletes it, and a later run does should this one end first.
// Writes the mark whole, through a temporary file, before anything is deleted; an entry of
// the installed edition's own name leaves the list. A mark that cannot be written ends the
// run with 73, a line saying so, nothing deleted.
void OweCompile(const String255 &installed, const String255 &superseded, bool unread = false);

// Before an edition this run wrote is superseded by the next application: marks it unread,
// so that a run ended between the new edition's rename and its disposal leaves it to go at
// the next run's start, before any processor can take it for the newest (the next run
// deletes it only when a newer edition stands beside it). ForgetAhead takes the entry back
// when the application fails. A mark that cannot be written ends the run as OweCompile's.
void MarkUnreadAhead(const String255 &edition);
void ForgetAhead(const String255 &edition);

// After the compilers of a run that owed the compile: when all of them ended 0, deletes
// the editions the mark lists and removes the mark; otherwise keeps both, with a line
// saying so. Each step is in the run log. False when the compile was made up for but the
// mark cannot be removed: every later run would compile again.
bool SettleOwedCompile(bool compilers_succeeded);
