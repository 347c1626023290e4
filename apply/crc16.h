// The CRC-16 of a nodelist edition: polynomial 1021h, start value 0, bits taken most
// significant first, no final inversion (the value the first line of an edition claims).
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC-16 over count bytes.
uint16_t Crc16Update(uint16_t crc, const uint8_t *bytes, std::size_t count);

// The same, one bit at a time: the reference the table-driven form is tested against.
uint16_t Crc16Bitwise(uint16_t crc, const uint8_t *bytes, std::size_t count);
