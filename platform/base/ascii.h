// The ground of platform/: what every room shares and that touches nothing, neither the
// host nor the emulated machine. ASCII letter case, the only case DOS names, commands and
// environment names know (other characters are left alone).
#pragma once

#include <string>
#include <string_view>

namespace platform
{

char UpperAscii(char c);
// The whole text in upper case, never cut.
std::string UpperAscii(std::string_view text);
// True when both texts are the same without regard to ASCII letter case.
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace platform
