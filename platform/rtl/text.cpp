// Text files: read through a buffer by the line rules of DOS text (a line ends at a carriage
// return, which takes one line feed after it along; a Ctrl-Z ends the file and is never
// consumed), written line by line through the DOS handle.
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rtl
{
namespace
{

constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t ctrl_z = 0x1A;

uint8_t *BufferOf(TextFile &f)
{
	return f.buffer != nullptr ? f.buffer : f.own_buffer;
}

std::size_t BufferSizeOf(const TextFile &f)
{
	return f.buffer != nullptr ? f.buffer_size : DefaultTextBufferSize;
}

// Notes where the first Ctrl-Z of the buffered characters stands: the file ends there.
void FindCtrlZ(TextFile &f)
{
	const uint8_t *const buf = BufferOf(f);
	const void *z = f.pos < f.end ? std::memchr(buf + f.pos, ctrl_z, f.end - f.pos) : nullptr;
	f.ctrl_z =
	    z != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t *>(z) - buf) : f.end;
}

// Makes a character available; false at the physical end (or a read failure, which is
// left in the slot and ends the file for this read).
bool Fill(TextFile &f)
{
	if (f.pos < f.end) {
		return true;
	}
	if (f.at_physical_end) {
		return false;
	}
	if (f.before_refill != nullptr) {
		f.before_refill();
	}
	f.pos = 0;
	f.end = 0;
	const auto r = dos::Read(f.handle, BufferOf(f), static_cast<uint32_t>(BufferSizeOf(f)));
	if (!r.ok()) {
		SetIoError(r.error);
		return false;
	}
	if (r.value == 0) {
		f.at_physical_end = true;
		return false;
	}
	f.end = r.value;
	FindCtrlZ(f);
	return true;
}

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

// The error number for using the file for input, 0 when it is open for input.
uint16_t InputError(const TextFile &f)
{
	switch (f.mode) {
	case FileMode::Input:
		return 0;
	case FileMode::Output:
		return dos::ToNumber(dos::Error::FileNotOpenForInput);
	case FileMode::Closed:
		break;
	}
	return dos::ToNumber(dos::Error::FileNotOpen);
}

void CloseIfOpen(TextFile &f)
{
	if (f.mode != FileMode::Closed) {
		SetIoError(dos::Close(f.handle));
		f.mode = FileMode::Closed;
	}
}

void StartBuffer(TextFile &f)
{
	f.pos = 0;
	f.end = 0;
	f.ctrl_z = 0;
	f.at_physical_end = false;
}

// True when a line may be read: no error pending, open for input (otherwise that error
// is left in the slot).
bool ReadableNow(const TextFile &f)
{
	if (PendingIoError() != 0) {
		return false;
	}
	if (const uint16_t e = InputError(f); e != 0) {
		SetIoError(e);
		return false;
	}
	return true;
}

// Opens for reading (always read-only access) or creates for writing; a failure is left in
// the slot and the file stays closed. An empty name is refused: it would mean standard
// input or output, which the program never reads or writes as a file.
void OpenText(TextFile &f, FileMode mode)
{
	if (!f.assigned) {
		SetIoError(dos::Error::FileNotAssigned);
		return;
	}
	CloseIfOpen(f);
	StartBuffer(f);
	if (f.name.empty()) {
		SetIoError(dos::Error::FileNotFound);
		return;
	}
	const auto r = mode == FileMode::Input ? dos::Open(f.name.view(), dos::open_mode::Read)
	                                       : dos::Create(f.name.view(), 0);
	if (!r.ok()) {
		SetIoError(r.error);
		return;
	}
	f.handle = r.value;
	f.mode = mode;
}

} // namespace

void Assign(TextFile &f, std::string_view name)
{
	if (f.mode != FileMode::Closed) {
		// A variable bound anew lets go of the file it had open.
		dos::Close(f.handle);
	}
	f.name = name;
	f.handle = 0;
	f.mode = FileMode::Closed;
	f.assigned = true;
	f.line_feed_ends_line = false;
	f.buffer = nullptr;
	f.buffer_size = DefaultTextBufferSize;
	f.before_refill = nullptr;
	StartBuffer(f);
}

void SetTextBuf(TextFile &f, void *buffer, std::size_t size_bytes)
{
	uint8_t *const old_buffer = BufferOf(f);
	if (buffer == nullptr || size_bytes == 0) {
		f.buffer = nullptr;
		f.buffer_size = DefaultTextBufferSize;
	} else {
		f.buffer = static_cast<uint8_t *>(buffer);
		f.buffer_size = size_bytes;
	}
	// Characters already read ahead move along when they fit; otherwise they are dropped,
	// as a buffer exchanged in mid-file drops them.
	const std::size_t unread = f.end - f.pos;
	if (unread > 0 && unread <= BufferSizeOf(f)) {
		std::memmove(BufferOf(f), old_buffer + f.pos, unread);
		f.pos = 0;
		f.end = unread;
	} else {
		f.pos = 0;
		f.end = 0;
	}
	FindCtrlZ(f);
}

void Reset(TextFile &f)
{
	OpenText(f, FileMode::Input);
}

void Rewrite(TextFile &f)
{
	OpenText(f, FileMode::Output);
}

void Close(TextFile &f)
{
	if (f.mode == FileMode::Closed) {
		SetIoError(dos::Error::FileNotOpen);
		return;
	}
	CloseIfOpen(f);
	StartBuffer(f);
}

void ReadLnInto(TextFile &f, uint8_t *chars, std::size_t capacity, std::size_t &length)
{
	length = 0;
	if (!ReadableNow(f)) {
		return;
	}
	uint8_t *const buf = BufferOf(f);
	while (Fill(f)) {
		if (f.pos == f.ctrl_z) {
			return; // a Ctrl-Z ends the file and is never consumed
		}
		// The characters up to the carriage return, or up to the Ctrl-Z or the end of
		// what the buffer holds.
		const std::size_t available = f.ctrl_z - f.pos;
		const void *cr = std::memchr(buf + f.pos, carriage_return, available);
		const std::size_t taken_to_cr =
		    cr != nullptr
		        ? static_cast<std::size_t>(static_cast<const uint8_t *>(cr) - (buf + f.pos))
		        : available;
		const void *lf = f.line_feed_ends_line
		                     ? std::memchr(buf + f.pos, line_feed, taken_to_cr)
		                     : nullptr;
		const std::size_t taken =
		    lf != nullptr
		        ? static_cast<std::size_t>(static_cast<const uint8_t *>(lf) - (buf + f.pos))
		        : taken_to_cr;
		const std::size_t kept = std::min(taken, capacity - length);
		std::memcpy(chars + length, buf + f.pos, kept);
		length += kept;
		f.pos += taken;
		if (lf != nullptr) {
			++f.pos;
			return;
		}
		if (cr != nullptr) {
			++f.pos;
			if (Fill(f) && buf[f.pos] == line_feed) {
				++f.pos;
			}
			return;
		}
	}
}

uint32_t CopyLines(TextFile &f, uint32_t count, LineSink sink)
{
	static constexpr uint8_t line_end[2] = {carriage_return, line_feed};
	uint32_t done = 0;
	uint8_t *const buf = BufferOf(f);
	while (done < count && ReadableNow(f) && !Eof(f)) {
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

bool Eof(TextFile &f)
{
	if (!ReadableNow(f) || !Fill(f)) {
		return true;
	}
	return f.pos == f.ctrl_z;
}

void WriteText(TextFile &f, std::string_view text)
{
	if (PendingIoError() != 0) {
		return;
	}
	if (f.mode != FileMode::Output) {
		SetIoError(f.mode == FileMode::Closed ? dos::Error::FileNotOpen
		                                      : dos::Error::FileNotOpenForOutput);
		return;
	}
	if (text.empty()) {
		return;
	}
	const auto r = dos::Write(f.handle, text.data(), static_cast<uint32_t>(text.size()));
	if (!r.ok()) {
		SetIoError(r.error);
	} else if (r.value < text.size()) {
		SetIoError(dos::Error::DiskWrite);
	}
}

} // namespace rtl
