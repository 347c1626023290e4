// Existence tests, wildcard deletion and directory chains. None of them reports anything,
// and none leaves an I/O error pending: their failures show only in the result of
// FileIsPresent, in files that remain or in directories that are missing.
#pragma once

#include "platform/base/short_string.h"

// True when a directory search for the name or pattern with the file mask finds an entry;
// up to three searches, no pause between them. Directories never count as present.
bool FileIsPresent(String255 name);

// Deletes every file (ordinary, hidden, system) that matches the pattern; a file that cannot
// be deleted (read-only, in use) is passed over. A plain name deletes at most that file.
void DeleteMatching(String255 pattern);

// Makes each level of a directory path in turn ("C:\FIDO\IN" tries C:, C:\FIDO and
// C:\FIDO\IN); a level that exists already or cannot be made is passed over. One trailing
// backslash is ignored. A "." is part of a directory name like any other character.
void MakeDirChain(String255 path);
