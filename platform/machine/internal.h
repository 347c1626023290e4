// Internal pieces of the emulated machine shared by its services: the armed failures and
// the child run hook.
#pragma once

#include "platform/machine/settings.h"

namespace machine::internal
{

// Counts a call of the kind; true when an armed failure hits it, with its code.
bool TakeFailure(Call call, uint16_t &code);

// The hook set by SetChildHook (may be empty).
const ChildHook &ChildRunHook();

} // namespace machine::internal
