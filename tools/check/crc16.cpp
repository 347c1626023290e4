// Table-driven over eight bytes a step ("slicing by eight"): Table[k][x] is the CRC of the
// byte x followed by k zero bytes, so eight lookups replace eight dependent steps.
#include "tools/check/crc16.h"

#include <array>

namespace
{

// This is the divisor without its x^16 term: the cast to 16 bits drops the bit shifted out, and
// the xor puts in the remainder.
constexpr uint16_t Polynomial = 0x1021;

using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables()
{
	Tables t{};
	for (unsigned x = 0; x < 256; ++x) {
		uint16_t crc = static_cast<uint16_t>(x << 8);
		for (int bit = 0; bit < 8; ++bit) {
			crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ Polynomial
			                                                : crc << 1);
		}
		// Table[0][1] starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
		// 0x1021.
		t[0][x] = crc;
	}
	for (std::size_t k = 1; k < 8; ++k) {
		for (unsigned x = 0; x < 256; ++x) {
			const uint16_t prev = t[k - 1][x];
			// Appends one more zero byte to the previous row's CRC. For x = 1, 0x1021 becomes
			// 0x2100 ^ Table[0][0x10] = 0x2100 ^ 0x1231 = 0x3331.
			t[k][x] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
		}
	}
	return t;
}

constexpr Tables Table = MakeTables();

} // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t *bytes, std::size_t count)
{
	while (count >= 8) {
		// The running CRC is 16 bits wide, so it reaches into just the first two bytes; the other
		// six index their rows unchanged.
		const unsigned b0 = bytes[0] ^ (crc >> 8);
		const unsigned b1 = bytes[1] ^ (crc & 0xFFu);
		crc = static_cast<uint16_t>(Table[7][b0] ^ Table[6][b1] ^ Table[5][bytes[2]] ^
		                            Table[4][bytes[3]] ^ Table[3][bytes[4]] ^
		                            Table[2][bytes[5]] ^ Table[1][bytes[6]] ^
		                            Table[0][bytes[7]]);
		bytes += 8;
		count -= 8;
	}
	// Takes the zero to seven bytes left. Passing the returned CRC to the next call gives the same
	// result however the data is split.
	for (std::size_t i = 0; i < count; ++i) {
		crc = static_cast<uint16_t>((crc << 8) ^ Table[0][(crc >> 8) ^ bytes[i]]);
	}
	return crc;
}

// The same CRC worked out bit by bit without the tables, so the two functions must agree for equal
// input.
uint16_t Crc16Bitwise(uint16_t crc, const uint8_t *bytes, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i) {
		crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
		for (int bit = 0; bit < 8; ++bit) {
			crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ Polynomial
			                                                : crc << 1);
		}
	}
	return crc;
}
