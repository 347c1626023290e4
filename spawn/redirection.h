// Redirections in a child's parameter string, taken out the way a command interpreter
// does it: < for standard input, > and >> (append) for standard output, >& and >&>
// (append) for standard error. Two names for one stream are refused before their memory
// is taken, so nothing leaks.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>

// A recorded redirection name: a heap block of a length byte, the characters and a zero
// byte, ready to be handed to DOS. An appending redirection's name begins with ">".
// Null when the stream is not redirected.
using RedirectionName = uint8_t *;

// Takes every redirection out of params, starting with the operator at the 1-based
// position start, and records its name in the slot of its stream (slots passed empty).
// False when a name is empty, no heap block can be had, or a stream is redirected twice;
// names recorded until then stay in their slots and must still be released.
bool ParseRedirections(String255 &params, int start, RedirectionName &stdin_name,
                       RedirectionName &stdout_name, RedirectionName &stderr_name);

// The recorded text of a slot (empty for none).
String255 RedirectionText(const RedirectionName name);

// Gives the three slots' blocks back to the heap and empties the slots.
void ReleaseRedirections(RedirectionName &stdin_name, RedirectionName &stdout_name,
                         RedirectionName &stderr_name);
