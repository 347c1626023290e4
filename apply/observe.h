// A view of the command loop: the lines each command adds (A), copies (C) or
// drops (D), in order, as runs of whole lines each ending in CR LF. While an observer is
// set the lines go to it instead of the new edition; a dry run sets it together with
// EditionMode = EditionTarget::Checksum, so that nothing is created, replaced or deleted.
#pragma once

#include <cstddef>
#include <cstdint>

using CommandLinesObserver = void (*)(char command, const uint8_t *bytes, std::size_t count);
extern CommandLinesObserver ObserveCommandLines; // nullptr: the lines go to the new edition
// Sees the same lines while they still go to the new edition (the change summary of a
// real application); nullptr: none.
extern CommandLinesObserver WatchCommandLines;
