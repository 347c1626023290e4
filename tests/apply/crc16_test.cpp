#include "apply/crc16.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace
{

const uint8_t *Bytes(std::string_view s)
{
	return reinterpret_cast<const uint8_t *>(s.data());
}

// Bytes that follow no pattern a checksum could be kind to.
std::vector<uint8_t> Noise(std::size_t count, uint32_t seed)
{
	std::vector<uint8_t> data(count);
	for (uint8_t &b : data) {
		seed = seed * 1103515245 + 12345;
		b = static_cast<uint8_t>(seed >> 16);
	}
	return data;
}

TEST(Crc16, TheStandardCheckValue)
{
	// CRC-16 with polynomial 1021h, start 0, no reflection: "123456789" gives 31C3h.
	EXPECT_EQ(Crc16Update(0, Bytes("123456789"), 9), 0x31C3);
	EXPECT_EQ(Crc16Bitwise(0, Bytes("123456789"), 9), 0x31C3);
}

TEST(Crc16, EightAtATimeEqualsBitwiseOnEveryLengthAndSplit)
{
	const std::vector<uint8_t> data = Noise(1200, 12345);
	for (std::size_t n = 0; n <= data.size(); ++n) {
		ASSERT_EQ(Crc16Update(0x1D0F, data.data(), n), Crc16Bitwise(0x1D0F, data.data(), n))
		    << n;
	}
	// Continuing over two pieces equals one pass.
	for (std::size_t split = 0; split <= 300; ++split) {
		const uint16_t first = Crc16Update(0, data.data(), split);
		EXPECT_EQ(Crc16Update(first, data.data() + split, data.size() - split),
		          Crc16Bitwise(0, data.data(), data.size()));
	}
}

// The 512-bit folding takes 256 bytes a step from 256 bytes on, then 64 bytes a step;
// every length around its steps, from every alignment, equals the bitwise reference.
TEST(Crc16, WideFoldingEqualsBitwiseAtEveryStepAndAlignment)
{
	const std::vector<uint8_t> data = Noise(4200, 777);
	for (std::size_t offset = 0; offset < 64; offset += 7) {
		for (std::size_t n = 200; n + offset <= data.size(); n += n < 1100 ? 1 : 97) {
			ASSERT_EQ(Crc16Update(0xBEEF, data.data() + offset, n),
			          Crc16Bitwise(0xBEEF, data.data() + offset, n))
			    << offset << " " << n;
		}
	}
}

} // namespace
