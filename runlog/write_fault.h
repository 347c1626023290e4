// The words that say why a write failed, one table for the messages of both modes and the
// run log's: what cut the write short.
#pragma once

#include <cstdint>
#include <string_view>

enum class WriteFault : uint8_t { Other, DiskFull, Quota, SizeLimit, NoPermission };

// The fault a DOS error of a write names; a full disk is told apart from the quota and the
// file-size limit by the limit the last short write met.
WriteFault WriteFaultOf(uint16_t dos_error);

// "disk full", "disk quota exceeded", "file size limit reached", "no permission"; empty for
// any other failure.
std::string_view WriteFaultWords(WriteFault fault);
