// Runs of whole lines for the applier (CopyLines): the lines that stand whole in a text
// file's buffer are found 64 bytes a step by their carriage returns and handed on in place,
// one run a buffer; a line the run cannot take is read by the line rules.
#include "platform/rtl/internal.h"
#include "platform/rtl/rtl.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rtl
{
namespace
{

using internal::carriage_return;
using internal::line_feed;

// A line of the run ends at the carriage return at cr_at: true when it stands whole as the
// line rules read it (at most 255 characters, the CR followed by a LF, before limit).
inline bool WholeLine(const uint8_t *buf, std::size_t at, std::size_t cr_at, std::size_t limit)
{
	return cr_at - at <= 255 && cr_at + 1 < limit && buf[cr_at + 1] == line_feed;
}

#if defined(__x86_64__)
// Bit i set where byte i of the 64 at p is a carriage return: 16 bytes a compare, or 32
// where the processor has AVX2.
struct Sse2Returns {
	static uint64_t Of(const uint8_t *p)
	{
		const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
		uint64_t mask = 0;
		for (int k = 0; k < 4; ++k) {
			const __m128i v =
			    _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
			mask |= static_cast<uint64_t>(
			            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))))
			        << (16 * k);
		}
		return mask;
	}
};

struct Avx2Returns {
	__attribute__((target("avx2"))) static uint64_t Of(const uint8_t *p)
	{
		const __m256i cr = _mm256_set1_epi8(static_cast<char>(carriage_return));
		const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
		const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
		const auto low_bits =
		    static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)));
		const auto high_bits =
		    static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)));
		return low_bits | static_cast<uint64_t>(high_bits) << 32;
	}
};

// The run's lines found 64 bytes a step (RunOfLines), while 64 bytes are left before limit.
template <class Returns>
[[gnu::always_inline]] inline std::size_t
StepsOfLines(const uint8_t *buf, std::size_t at, std::size_t limit, uint32_t count, uint32_t &done)
{
	for (std::size_t base = at; done < count && base + 64 <= limit; base += 64) {
		for (uint64_t m = Returns::Of(buf + base); m != 0; m &= m - 1) {
			const std::size_t cr_at =
			    base + static_cast<std::size_t>(std::countr_zero(m));
			if (!WholeLine(buf, at, cr_at, limit)) {
				return at;
			}
			at = cr_at + 2;
			if (++done == count) {
				return at;
			}
		}
		if (base + 64 - at > 255) {
			return at; // no carriage return near enough: a line too long for the run
		}
	}
	return at;
}

std::size_t Sse2StepsOfLines(const uint8_t *buf, std::size_t at, std::size_t limit, uint32_t count,
                             uint32_t &done)
{
	return StepsOfLines<Sse2Returns>(buf, at, limit, count, done);
}

__attribute__((target("avx2"))) std::size_t Avx2StepsOfLines(const uint8_t *buf, std::size_t at,
                                                             std::size_t limit, uint32_t count,
                                                             uint32_t &done)
{
	return StepsOfLines<Avx2Returns>(buf, at, limit, count, done);
}
#endif

// The whole lines from at on, up to count lines in all (done counts them), before limit:
// where the run ends, at the first line it cannot take. The carriage returns are found 64
// bytes a step, the last bytes before limit one line at a time.
std::size_t RunOfLines(const uint8_t *buf, std::size_t at, std::size_t limit, uint32_t count,
                       uint32_t &done)
{
#if defined(__x86_64__)
	static const auto steps =
	    __builtin_cpu_supports("avx2") ? &Avx2StepsOfLines : &Sse2StepsOfLines;
	// Where the steps stop short, the line-at-a-time search below comes to the same end.
	at = steps(buf, at, limit, count, done);
#endif
	while (done < count) {
		const void *cr = std::memchr(buf + at, carriage_return, limit - at);
		if (cr == nullptr) {
			break;
		}
		const auto cr_at = static_cast<std::size_t>(static_cast<const uint8_t *>(cr) - buf);
		if (!WholeLine(buf, at, cr_at, limit)) {
			break;
		}
		at = cr_at + 2;
		++done;
	}
	return at;
}

} // namespace

uint32_t CopyLines(TextFile &f, uint32_t count, LineSink sink)
{
	static constexpr uint8_t line_end[2] = {carriage_return, line_feed};
	uint32_t done = 0;
	uint8_t *const buf = internal::BufferOf(f);
	while (done < count && internal::ReadableNow(f) && !Eof(f)) {
		// The run of lines that stand whole in the buffer as the line rules read them:
		// at most 255 characters, a CR, then a LF, before any Ctrl-Z. (Where a line feed
		// alone ends a line too, every line is read by the rules.)
		const std::size_t start = f.pos;
		const std::size_t at =
		    f.line_feed_ends_line ? start : RunOfLines(buf, start, f.ctrl_z, count, done);
		if (at > start) {
			f.pos = at;
			if (sink != nullptr) {
				sink(buf + start, at - start);
			}
			continue;
		}
		// One line that the run cannot take (split by the buffer's end, too long, a CR
		// alone, the last line): read by the line rules.
		uint8_t line[255 + 2];
		std::size_t length = 0;
		ReadLnInto(f, line, 255, length);
		if (PendingIoError() != 0) {
			break;
		}
		++done;
		if (sink != nullptr) {
			std::memcpy(line + length, line_end, 2);
			sink(line, length + 2);
		}
	}
	return done;
}

} // namespace rtl
