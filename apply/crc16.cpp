// Three ways, the same result. With carry-less multiplication (x86-64 with PCLMULQDQ) the
// data is folded 64 bytes a step into four 128-bit remainders (256 bytes a step into four
// 512-bit registers of them where AVX-512 multiplies too, then 64 bytes a step into one),
// which are folded into one, 16 bytes a step over what is left, and finished with the
// table. Otherwise table-driven over eight bytes a step ("slicing by eight"): Table[k][x]
// is the CRC of the byte x followed by k zero bytes, so eight lookups replace eight
// dependent steps.
//
// The folding rests on the CRC being the message's polynomial M times x^16 modulo P: any
// value congruent to M modulo P gives the same CRC, and A x^n is congruent to the product
// of each 64-bit half of A with the 16-bit remainder of x^n (for the half's position).
// A starting value c is the same as c added to the message's first two bytes.
#include "apply/crc16.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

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
		t[0][x] = crc;
	}
	for (std::size_t k = 1; k < 8; ++k) {
		for (unsigned x = 0; x < 256; ++x) {
			const uint16_t prev = t[k - 1][x];
			t[k][x] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
		}
	}
	return t;
}

constexpr Tables Table = MakeTables();

uint16_t TableUpdate(uint16_t crc, const uint8_t *bytes, std::size_t count)
{
	while (count >= 8) {
		const unsigned b0 = bytes[0] ^ (crc >> 8);
		const unsigned b1 = bytes[1] ^ (crc & 0xFFu);
		crc = static_cast<uint16_t>(Table[7][b0] ^ Table[6][b1] ^ Table[5][bytes[2]] ^
		                            Table[4][bytes[3]] ^ Table[3][bytes[4]] ^
		                            Table[2][bytes[5]] ^ Table[1][bytes[6]] ^
		                            Table[0][bytes[7]]);
		bytes += 8;
		count -= 8;
	}
	for (std::size_t i = 0; i < count; ++i) {
		crc = static_cast<uint16_t>((crc << 8) ^ Table[0][(crc >> 8) ^ bytes[i]]);
	}
	return crc;
}

#if defined(__x86_64__)

// x^n modulo P.
constexpr uint64_t PowerModP(unsigned n)
{
	uint32_t r = 1;
	for (unsigned i = 0; i < n; ++i) {
		r <<= 1;
		if ((r & 0x10000) != 0) {
			r ^= 0x10000 | Polynomial;
		}
	}
	return r;
}

constexpr std::size_t FoldBytes = 64;      // four 128-bit remainders a step
constexpr std::size_t WideFoldBytes = 256; // four 512-bit remainders a step

// The constants that fold a 128-bit remainder n bits further on: x^(n + 64) mod P for the
// high half, x^n mod P for the low half.
template <unsigned n> __attribute__((target("pclmul,ssse3"))) inline __m128i FoldConstants()
{
	constexpr uint64_t high = PowerModP(n + 64);
	constexpr uint64_t low = PowerModP(n);
	return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// A x^n modulo P, as a 128-bit value congruent to it: each half times the remainder for
// its position.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i a, __m128i k)
{
	return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

// Byte 0 of a block is its highest coefficient: reversed, bit i of the lanes is x^i.
__attribute__((target("pclmul,ssse3"))) inline __m128i Reversed(__m128i v)
{
	return _mm_shuffle_epi8(v,
	                        _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const uint8_t *p)
{
	return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// The starting value goes into the first two bytes: the top 16 bits of the first block.
__attribute__((target("pclmul,ssse3"))) inline __m128i StartValue(uint16_t crc)
{
	return _mm_set_epi64x(static_cast<long long>(uint64_t{crc} << 48), 0);
}

// Folds the 16-byte blocks that are left into r, and finishes with the table: r is the
// remainder of everything before bytes.
__attribute__((target("pclmul,ssse3"))) uint16_t FinishFolded(__m128i r, const uint8_t *bytes,
                                                              std::size_t count)
{
	const __m128i k128 = FoldConstants<128>();
	std::size_t at = 0;
	for (; at + 16 <= count; at += 16) {
		r = _mm_xor_si128(Fold(r, k128), Load(bytes + at));
	}
	// Fewer than 16 bytes left: the remainder's bytes and theirs, R T, are the same as the
	// first t bytes A of R moved 16 bytes on and the last 16 bytes B: A x^128 + B.
	alignas(16) uint8_t line[48] = {}; // 16 zero bytes, R, T
	_mm_store_si128(reinterpret_cast<__m128i *>(line + 16), Reversed(r));
	if (const std::size_t t = count - at; t > 0) {
		std::memcpy(line + 32, bytes + at, t);
		r = _mm_xor_si128(Fold(Load(line + t), k128), Load(line + 16 + t));
		_mm_store_si128(reinterpret_cast<__m128i *>(line + 16), Reversed(r));
	}
	return TableUpdate(0, line + 16, 16);
}

// At least 16 bytes: four remainders 64 bytes a step while 128 bytes are left, then one.
__attribute__((target("pclmul,ssse3"))) uint16_t FoldedUpdate(uint16_t crc, const uint8_t *bytes,
                                                              std::size_t count)
{
	const __m128i k128 = FoldConstants<128>();
	if (count < 2 * FoldBytes) {
		return FinishFolded(_mm_xor_si128(Load(bytes), StartValue(crc)), bytes + 16,
		                    count - 16);
	}
	const __m128i k512 = FoldConstants<512>();
	__m128i a[4];
	for (int i = 0; i < 4; ++i) {
		a[i] = Load(bytes + 16 * i);
	}
	a[0] = _mm_xor_si128(a[0], StartValue(crc));
	std::size_t at = FoldBytes;
	for (; at + FoldBytes <= count; at += FoldBytes) {
		for (int i = 0; i < 4; ++i) {
			a[i] = _mm_xor_si128(Fold(a[i], k512), Load(bytes + at + 16 * i));
		}
	}
	__m128i r = a[0];
	for (int i = 1; i < 4; ++i) {
		r = _mm_xor_si128(Fold(r, k128), a[i]);
	}
	return FinishFolded(r, bytes + at, count - at);
}

// The same with 512-bit registers (AVX-512 and its carry-less multiply): four registers of
// four 128-bit remainders each, 256 bytes a step, folded into one remainder at the end.
#define KORVEL_WIDE "pclmul,ssse3,avx512f,avx512bw,vpclmulqdq"

// The same 128-bit value in each of the four lanes (set from its halves: the broadcast
// intrinsic trips g++ 12's uninitialized-value warning).
__attribute__((target(KORVEL_WIDE))) inline __m512i EachLane(uint64_t high, uint64_t low)
{
	const auto h = static_cast<long long>(high);
	const auto l = static_cast<long long>(low);
	return _mm512_set4_epi64(h, l, h, l);
}

__attribute__((target(KORVEL_WIDE))) inline __m512i WideLoad(const uint8_t *p)
{
	const __m512i reverse = EachLane(0x0001020304050607, 0x08090A0B0C0D0E0F);
	return _mm512_shuffle_epi8(_mm512_loadu_si512(p), reverse);
}

__attribute__((target(KORVEL_WIDE))) inline __m512i WideFold(__m512i a, __m512i k)
{
	return _mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x11),
	                        _mm512_clmulepi64_epi128(a, k, 0x00));
}

__attribute__((target(KORVEL_WIDE))) uint16_t WideFoldedUpdate(uint16_t crc, const uint8_t *bytes,
                                                               std::size_t count)
{
	constexpr uint64_t k2048_high = PowerModP(2048 + 64);
	constexpr uint64_t k2048_low = PowerModP(2048);
	const __m512i k2048 = EachLane(k2048_high, k2048_low);
	__m512i a[4];
	for (int i = 0; i < 4; ++i) {
		a[i] = WideLoad(bytes + 64 * i);
	}
	a[0] = _mm512_xor_si512(a[0], _mm512_zextsi128_si512(StartValue(crc)));
	std::size_t at = WideFoldBytes;
	for (; at + WideFoldBytes <= count; at += WideFoldBytes) {
		for (int i = 0; i < 4; ++i) {
			a[i] =
			    _mm512_xor_si512(WideFold(a[i], k2048), WideLoad(bytes + at + 64 * i));
		}
	}
	// The four registers folded into one, and on over the 64-byte blocks that are left:
	// its lanes then hold the remainders of the last 64 bytes so folded.
	constexpr uint64_t k512_high = PowerModP(512 + 64);
	constexpr uint64_t k512_low = PowerModP(512);
	const __m512i k512 = EachLane(k512_high, k512_low);
	__m512i r = a[0];
	for (int i = 1; i < 4; ++i) {
		r = _mm512_xor_si512(WideFold(r, k512), a[i]);
	}
	for (; at + 64 <= count; at += 64) {
		r = _mm512_xor_si512(WideFold(r, k512), WideLoad(bytes + at));
	}
	// Its four lanes in the order of their bytes, folded into one.
	const __m128i k128 = FoldConstants<128>();
	__m128i lanes[4];
	_mm512_storeu_si512(lanes, r);
	__m128i one = lanes[0];
	for (int i = 1; i < 4; ++i) {
		one = _mm_xor_si128(Fold(one, k128), lanes[i]);
	}
	return FinishFolded(one, bytes + at, count - at);
}

#undef KORVEL_WIDE

bool HasCarrylessMultiply()
{
	static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
	return has;
}

bool HasWideCarrylessMultiply()
{
	static const bool has = HasCarrylessMultiply() && __builtin_cpu_supports("avx512f") &&
	                        __builtin_cpu_supports("avx512bw") &&
	                        __builtin_cpu_supports("vpclmulqdq");
	return has;
}

#endif

} // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t *bytes, std::size_t count)
{
#if defined(__x86_64__)
	if (count >= WideFoldBytes && HasWideCarrylessMultiply()) {
		return WideFoldedUpdate(crc, bytes, count);
	}
	if (count >= FoldBytes && HasCarrylessMultiply()) {
		return FoldedUpdate(crc, bytes, count);
	}
#endif
	return TableUpdate(crc, bytes, count);
}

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
