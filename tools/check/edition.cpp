#include "tools/check/edition.h"

#include "apply/crc16.h"
#include "apply/nodeline.h"
#include "apply/verify.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;
constexpr uint8_t CtrlZ = 0x1A;

void FillFault(Fault &f, uint32_t line, FaultKind kind, std::string_view excerpt, uint32_t number)
{
	f.line = line;
	f.kind = kind;
	f.number = number;
	f.excerpt_length = static_cast<uint8_t>(std::min(excerpt.size(), ExcerptChars));
	if (f.excerpt_length > 0) {
		std::memcpy(f.excerpt, excerpt.data(), f.excerpt_length);
	}
}

void AddFault(EditionCheck &c, uint32_t line, FaultKind kind, std::string_view excerpt = {},
              uint32_t number = 0)
{
	if (c.fault_count < ListedFaults) {
		FillFault(c.faults[c.fault_count], line, kind, excerpt, number);
	}
	++c.fault_count;
}

// The checksum the first line states (the applier's reading), and the number after
// "Day number".
void ReadHeaderClaims(EditionCheck &c)
{
	std::string_view h(reinterpret_cast<const char *>(c.header), c.header_length);
	const StatedSum stated = StatedChecksum(String255(h), c.claimed_crc);
	c.claims_crc = stated != StatedSum::None;
	c.claim_is_wrong = stated == StatedSum::Wrong;
	c.day = DayOfFirstLine(h);
}

// A line is over (its line feed read, or the end of the stream): its line end and form.
// Its start is at text, or in the check's own copy.
void EndLine(EditionCheck &c, bool by_line_feed, const uint8_t *text = nullptr)
{
	const uint8_t *chars = text != nullptr ? text : c.line;
	const uint32_t number = c.line_number;
	std::size_t length = c.line_length;
	uint32_t stray_crs = c.line_crs;
	if (by_line_feed) {
		if (c.line_ends_in_cr) {
			--length;
			--stray_crs;
		} else {
			AddFault(c, number, FaultKind::LfWithoutCr);
		}
	} else {
		AddFault(c, number, FaultKind::NoLineEnd);
	}
	if (stray_crs > 0) {
		AddFault(c, number, FaultKind::CrWithoutLf);
	}
	if (number > 1) {
		const std::size_t kept = std::min(length, ParsedLineChars);
		const NodeLine node = ParseNodeLine(chars, kept);
		if (length > KeptLineChars) {
			AddFault(c, number, FaultKind::LineTooLong, {},
			         static_cast<uint32_t>(length));
		}
		const std::string_view line(reinterpret_cast<const char *>(chars), kept);
		switch (node.form) {
		case LineForm::Comment:
			break;
		case LineForm::Empty:
			AddFault(c, number, FaultKind::EmptyLine);
			break;
		case LineForm::UnknownKeyword:
			AddFault(c, number, FaultKind::UnknownKeyword,
			         line.substr(0, line.find(',')));
			break;
		case LineForm::BadNumber: {
			const std::string_view field = line.substr(line.find(',') + 1);
			AddFault(c, number, FaultKind::BadNodeNumber,
			         field.substr(0, field.find(',')));
			break;
		}
		case LineForm::Node:
			++c.nodes;
			if (node.keyword == Keyword::Zone) {
				++c.zones;
			} else if (node.keyword == Keyword::Region ||
			           node.keyword == Keyword::Host) {
				++c.nets;
			}
			break;
		}
		const bool has_fields =
		    node.form == LineForm::Node || node.form == LineForm::BadNumber;
		if (has_fields && c.line_commas + 1 < MinimumFields) {
			AddFault(c, number, FaultKind::FewFields, {}, c.line_commas + 1);
		}
	}
	++c.lines;
	++c.line_number;
	c.line_length = 0;
	c.line_commas = 0;
	c.line_crs = 0;
	c.line_ends_in_cr = false;
}

// Where the line feeds, commas, carriage returns and Ctrl-Zs are among 64 bytes: bit i for
// byte i.
struct ByteMasks {
	uint64_t lf = 0;
	uint64_t comma = 0;
	uint64_t cr = 0;
	uint64_t ctrl_z = 0;
};

// The masks 16 bytes a compare (or a byte at a time without SSE2), and 32 where the
// processor has AVX2.
struct PlainMasks {
	static ByteMasks Of(const uint8_t *bytes)
	{
		ByteMasks m;
#if defined(__SSE2__)
		const __m128i lf = _mm_set1_epi8(static_cast<char>(Lf));
		const __m128i comma = _mm_set1_epi8(',');
		const __m128i cr = _mm_set1_epi8(static_cast<char>(Cr));
		const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(CtrlZ));
		for (int k = 0; k < 4; ++k) {
			const __m128i v =
			    _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * k));
			const auto bits = [&v](__m128i c) {
				return static_cast<uint64_t>(
				    static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
			};
			m.lf |= bits(lf) << (16 * k);
			m.comma |= bits(comma) << (16 * k);
			m.cr |= bits(cr) << (16 * k);
			m.ctrl_z |= bits(ctrl_z) << (16 * k);
		}
#else
		for (unsigned i = 0; i < 64; ++i) {
			const uint64_t bit = uint64_t{1} << i;
			m.lf |= bytes[i] == Lf ? bit : 0;
			m.comma |= bytes[i] == ',' ? bit : 0;
			m.cr |= bytes[i] == Cr ? bit : 0;
			m.ctrl_z |= bytes[i] == CtrlZ ? bit : 0;
		}
#endif
		return m;
	}
};

#if defined(__x86_64__)
struct Avx2Masks {
	__attribute__((target("avx2"), always_inline)) static inline uint64_t
	Bits(__m256i low, __m256i high, uint8_t c)
	{
		const __m256i v = _mm256_set1_epi8(static_cast<char>(c));
		const auto l =
		    static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v)));
		const auto h =
		    static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v)));
		return l | static_cast<uint64_t>(h) << 32;
	}
	__attribute__((target("avx2"))) static ByteMasks Of(const uint8_t *bytes)
	{
		const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
		const __m256i high =
		    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32));
		return ByteMasks{Bits(low, high, Lf), Bits(low, high, ','), Bits(low, high, Cr),
		                 Bits(low, high, CtrlZ)};
	}
};
#endif

// Bits from..to-1 (to at most 64).
inline uint64_t Span(unsigned from, unsigned to)
{
	const uint64_t below_to = to == 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
	return below_to & ~((uint64_t{1} << from) - 1);
}

// The start of a line is kept for its form, the whole first line for its claims.
void KeepLineStart(EditionCheck &c, const uint8_t *bytes, std::size_t count)
{
	const std::size_t kept = c.line_number == 1 ? KeptLineChars : ParsedLineChars;
	if (c.line_length < kept) {
		const std::size_t n = std::min(count, kept - c.line_length);
		std::memcpy(c.line + c.line_length, bytes, n);
	}
}

// Bytes from..to-1 of a 64-byte block, none of them a line feed, as part of the line.
// A line begun in an earlier call (carried) keeps its start in the check's copy; one begun
// in this call is read in place (TakeBody).
inline void TakeMaskedPiece(EditionCheck &c, const uint8_t *block, const ByteMasks &m,
                            unsigned from, unsigned to, bool carried)
{
	if (to == from) {
		return;
	}
	if (carried) {
		KeepLineStart(c, block + from, to - from);
	}
	c.line_length += to - from;
	const uint64_t span = Span(from, to);
	c.line_commas += static_cast<uint32_t>(std::popcount(m.comma & span));
	c.line_crs += static_cast<uint32_t>(std::popcount(m.cr & span));
	c.line_ends_in_cr = ((m.cr >> (to - 1)) & 1) != 0;
}

// Bytes of one line, no line feed among them.
void TakeLinePiece(EditionCheck &c, const uint8_t *bytes, std::size_t count)
{
	if (count == 0) {
		return;
	}
	KeepLineStart(c, bytes, count);
	c.line_length += count;
	c.line_commas += static_cast<uint32_t>(std::count(bytes, bytes + count, ','));
	c.line_crs += static_cast<uint32_t>(std::count(bytes, bytes + count, Cr));
	c.line_ends_in_cr = bytes[count - 1] == Cr;
}

// The 64-byte steps of the body: the lines found by their line feeds' bits, counted by
// their masks. Returns the bytes taken; start is the line begun in them, read in place.
template <class Masks>
[[gnu::always_inline]] inline std::size_t TakeBlocks(EditionCheck &c, const uint8_t *bytes,
                                                     std::size_t count, const uint8_t *&start)
{
	std::size_t at = 0;
	for (; at + 64 <= count; at += 64) {
		const uint8_t *block = bytes + at;
		const ByteMasks m = Masks::Of(block);
		if (m.ctrl_z != 0 && !c.ctrl_z_inside) {
			// The line of the first Ctrl-Z: the line open here plus those ended before
			// it.
			c.ctrl_z_inside = true;
			const auto z = static_cast<unsigned>(std::countr_zero(m.ctrl_z));
			const auto before = static_cast<uint32_t>(std::popcount(m.lf & Span(0, z)));
			AddFault(c, c.line_number + before, FaultKind::CtrlZInside);
		}
		unsigned from = 0;
		for (uint64_t lf = m.lf; lf != 0; lf &= lf - 1) {
			const auto i = static_cast<unsigned>(std::countr_zero(lf));
			TakeMaskedPiece(c, block, m, from, i, start == nullptr);
			EndLine(c, true, start);
			from = i + 1;
			start = block + from;
		}
		TakeMaskedPiece(c, block, m, from, 64, start == nullptr);
	}
	return at;
}

// On x86-64 also built for processors that count bits in one instruction, and for those
// with AVX2, chosen at start-up. Only with g++: clang 16 leaves the clones' inline callees
// unemitted in some builds.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::size_t
TakePlainBlocks(EditionCheck &c, const uint8_t *bytes, std::size_t count, const uint8_t *&start)
{
	return TakeBlocks<PlainMasks>(c, bytes, count, start);
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt,bmi"))) std::size_t
TakeAvx2Blocks(EditionCheck &c, const uint8_t *bytes, std::size_t count, const uint8_t *&start)
{
	return TakeBlocks<Avx2Masks>(c, bytes, count, start);
}
#endif

// Bytes after the first line, a Ctrl-Z that may be final already held back.
void TakeBody(EditionCheck &c, const uint8_t *bytes, std::size_t count)
{
	c.crc = Crc16Update(c.crc, bytes, count);
	c.body_bytes += count;
	if (c.scope == EditionScope::ChecksumOnly) {
		return;
	}
	const uint8_t *start = nullptr; // of a line begun in the steps, read in place
#if defined(__x86_64__)
	static const auto blocks =
	    __builtin_cpu_supports("avx2") ? &TakeAvx2Blocks : &TakePlainBlocks;
	const std::size_t at = blocks(c, bytes, count, start);
#else
	const std::size_t at = TakePlainBlocks(c, bytes, count, start);
#endif
	if (start != nullptr) {
		// The line goes on: its start is kept.
		std::memcpy(c.line, start, std::min(c.line_length, ParsedLineChars));
	}
	bytes += at;
	count -= at;
	if (const auto *z = static_cast<const uint8_t *>(std::memchr(bytes, CtrlZ, count));
	    z != nullptr && !c.ctrl_z_inside) {
		c.ctrl_z_inside = true;
		const auto before = static_cast<uint32_t>(std::count(bytes, z, Lf));
		AddFault(c, c.line_number + before, FaultKind::CtrlZInside);
	}
	const uint8_t *p = bytes;
	const uint8_t *end = bytes + count;
	while (p < end) {
		const auto *lf = static_cast<const uint8_t *>(
		    std::memchr(p, Lf, static_cast<std::size_t>(end - p)));
		if (lf == nullptr) {
			TakeLinePiece(c, p, static_cast<std::size_t>(end - p));
			return;
		}
		TakeLinePiece(c, p, static_cast<std::size_t>(lf - p));
		EndLine(c, true);
		p = lf + 1;
	}
}

} // namespace

void BeginEditionCheck(EditionCheck &check, int32_t expected_day, EditionScope scope)
{
	check = EditionCheck{};
	check.expected_day = expected_day;
	check.scope = scope;
}

void FeedEditionCheck(EditionCheck &c, const uint8_t *bytes, std::size_t count)
{
	c.bytes_fed += count;
	if (!c.header_done) {
		const auto *lf = static_cast<const uint8_t *>(std::memchr(bytes, Lf, count));
		const std::size_t piece =
		    lf != nullptr ? static_cast<std::size_t>(lf - bytes) : count;
		if (c.header_length < KeptLineChars) {
			const std::size_t n = std::min(piece, KeptLineChars - c.header_length);
			std::memcpy(c.header + c.header_length, bytes, n);
			c.header_length += n;
		}
		TakeLinePiece(c, bytes, piece);
		if (lf == nullptr) {
			return;
		}
		c.header_done = true;
		ReadHeaderClaims(c);
		EndLine(c, true);
		bytes += piece + 1;
		count -= piece + 1;
	}
	if (count == 0) {
		return;
	}
	if (c.ctrl_z_held) {
		// Not the last byte after all.
		c.ctrl_z_held = false;
		TakeBody(c, &CtrlZ, 1);
	}
	if (bytes[count - 1] == CtrlZ) {
		c.ctrl_z_held = true;
		--count;
	}
	TakeBody(c, bytes, count);
}

void EndEditionCheck(EditionCheck &c)
{
	if (c.ended) {
		return;
	}
	c.ended = true;
	if (c.ctrl_z_held) {
		c.ctrl_z_held = false;
		c.final_ctrl_z = true;
	}
	if (!c.header_done) {
		if (c.line_length == 0) {
			AddFault(c, 1, FaultKind::EmptyFile);
		} else {
			c.header_done = true;
			ReadHeaderClaims(c);
			EndLine(c, false);
		}
	} else if (c.line_length > 0) {
		EndLine(c, false);
	}
	if (c.header_length > 0) {
		if (!c.claims_crc) {
			AddFault(c, 1, FaultKind::NoChecksum);
		}
		if (c.day < 0) {
			AddFault(c, 1, FaultKind::NoDayNumber);
		} else if (c.expected_day >= 0 && c.day != c.expected_day) {
			char digits[4];
			const int n = std::snprintf(digits, sizeof digits, "%03d", c.day % 1000);
			// Real archives hold such files (a NODELIST.318 whose first line says day
			// 311): editions are matched by their first lines, so it is only a warning.
			FillFault(c.day_warning, 1, FaultKind::DayMismatch,
			          std::string_view(digits, static_cast<std::size_t>(n)),
			          static_cast<uint32_t>(c.expected_day));
			c.day_differs = true;
		}
	}
}

EditionVerdict VerdictOf(const EditionCheck &c)
{
	if (c.fault_count > 0) {
		return EditionVerdict::Malformed;
	}
	return c.crc == c.claimed_crc && !c.claim_is_wrong ? EditionVerdict::Verified
	                                                   : EditionVerdict::WrongChecksum;
}
