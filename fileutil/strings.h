// Name, path and text operations shared by the whole program. Every operation takes its
// texts by value and returns a new text of up to 255 characters. Positions count from 1.
// Only the ASCII letters have a case; paths are split at "\" and "." only (a drive prefix
// gets no special treatment).
#pragma once

#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>

// The text with every a to z replaced by its capital; all other bytes unchanged.
String255 UpperCase(String255 s);
// The text without any space character (0x20); tabs and other controls stay.
String255 RemoveSpaces(String255 s);
// The text without its leading space characters (0x20).
String255 TrimLeadingSpaces(String255 s);
// The b - a + 1 characters from position a on, as far as the text reaches; empty when b is
// less than a. Position 0 starts at the first character.
String255 CopyRange(String255 s, uint8_t a, uint8_t b);
// The text before the first "." (directories included); all of it when it holds no ".".
String255 NameWithoutExt(String255 s);
// The text after the first "."; all of it when it holds no ".".
String255 ExtensionOf(String255 s);
// The text up to and including the last "\" (the text itself when it ends in "\");
// empty when it holds no "\".
String255 DirectoryOf(String255 s);
// The text after the last "\"; all of it when it holds no "\".
String255 FileNameOf(String255 s);
// dir followed by name, with a "\" between them unless dir is empty or ends in "\" or ":".
String255 InDirectory(const String255 &dir, const String255 &name);
// True for a name FidoNet gives archived lists and nodediffs: an extension of a letter and
// two digits (NODEDIFF.Z41, NODELIST.A41).
bool HasArchiveName(const String255 &name);
// True when the file name (a directory before it is passed over) is that of a DOS device
// with any extension: NUL, CON, AUX, PRN, COM1 to COM4, LPT1 to LPT3, CLOCK$. Opened by
// that name on DOS it reaches the device, never the file.
bool IsDosDeviceName(const String255 &name);
// The 1-based position where the file name of a path begins: after its last "\", "/" or
// drive colon (DOS takes both separators); 1 when it has none.
std::size_t FileNamePos(const String255 &s);
// A signed 32-bit number: leading spaces, an optional sign, then decimal digits or "$" and
// hexadecimal digits. Anything malformed, a decimal value outside the 32-bit range or a
// hexadecimal value beyond 32 bits gives 0. A hexadecimal value is a 32-bit pattern, so
// $FFFFFFFF gives -1.
int32_t TextToNumber(std::string_view s);
int32_t TextToNumber(String255 s);
// The value of a text made of decimal digits alone, 1 to max_digits of them (at most 9);
// false for anything else (empty, too long, a sign, a space or any other character).
bool DigitsValue(std::string_view digits, std::size_t max_digits, uint32_t &value);
