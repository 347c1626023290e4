#include "tools/check/edition.h"

#include "tools/check/crc16.h"
#include "tools/check/nodeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{

constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;
constexpr uint8_t CtrlZ = 0x1A;

void AddFault(EditionCheck &c, uint32_t line, FaultKind kind, std::string_view excerpt = {},
              uint32_t number = 0)
{
	if (c.fault_count < ListedFaults) {
		Fault &f = c.faults[c.fault_count];
		f.line = line;
		f.kind = kind;
		f.number = number;
		f.excerpt_length = static_cast<uint8_t>(std::min(excerpt.size(), ExcerptChars));
		std::memcpy(f.excerpt, excerpt.data(), f.excerpt_length);
	}
	++c.fault_count;
}

// The number after the last ":" of the first line, and the number after "Day number".
void ReadHeaderClaims(EditionCheck &c)
{
	std::string_view h(reinterpret_cast<const char *>(c.header), c.header_length);
	if (!h.empty() && h.back() == '\r') {
		h.remove_suffix(1);
	}
	const std::size_t colon = h.rfind(':');
	if (colon != std::string_view::npos) {
		std::string_view digits = h.substr(colon + 1);
		while (!digits.empty() && digits.front() == ' ') {
			digits.remove_prefix(1);
		}
		while (!digits.empty() && digits.back() == ' ') {
			digits.remove_suffix(1);
		}
		uint32_t value = 0;
		bool ok = !digits.empty() && digits.size() <= 5;
		for (const char ch : digits) {
			ok = ok && ch >= '0' && ch <= '9';
			value = value * 10 + static_cast<uint32_t>(ch - '0');
		}
		if (ok && value <= 0xFFFF) {
			c.claims_crc = true;
			c.claimed_crc = static_cast<uint16_t>(value);
		}
	}
	const std::size_t at = h.find("Day number");
	if (at != std::string_view::npos) {
		std::string_view rest = h.substr(at + 10);
		while (!rest.empty() && rest.front() == ' ') {
			rest.remove_prefix(1);
		}
		int32_t value = 0;
		std::size_t n = 0;
		while (n < rest.size() && n < 3 && rest[n] >= '0' && rest[n] <= '9') {
			value = value * 10 + (rest[n] - '0');
			++n;
		}
		if (n > 0) {
			c.day = value;
		}
	}
}

// A line is over (its line feed read, or the end of the stream): its line end and form.
void EndLine(EditionCheck &c, bool by_line_feed)
{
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
		const NodeLine node = ParseNodeLine(c.line, kept);
		if (length > KeptLineChars) {
			AddFault(c, number, FaultKind::LineTooLong, {},
			         static_cast<uint32_t>(length));
		}
		const std::string_view text(reinterpret_cast<const char *>(c.line), kept);
		switch (node.form) {
		case LineForm::Comment:
			break;
		case LineForm::Empty:
			AddFault(c, number, FaultKind::EmptyLine);
			break;
		case LineForm::UnknownKeyword:
			AddFault(c, number, FaultKind::UnknownKeyword,
			         text.substr(0, text.find(',')));
			break;
		case LineForm::BadNumber: {
			const std::string_view field = text.substr(text.find(',') + 1);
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

// The sum of sixteen byte lanes of at most 255 each: in 16-bit pairs, then all at once.
uint32_t LaneSum(const uint8_t (&lanes)[16])
{
	uint64_t low = 0;
	uint64_t high = 0;
	std::memcpy(&low, lanes, 8);
	std::memcpy(&high, lanes + 8, 8);
	const uint64_t pairs =
	    (low & 0x00FF00FF00FF00FFull) + ((low >> 8) & 0x00FF00FF00FF00FFull) +
	    (high & 0x00FF00FF00FF00FFull) + ((high >> 8) & 0x00FF00FF00FF00FFull);
	return static_cast<uint32_t>((pairs * 0x0001000100010001ull) >> 48);
}

// Adds the commas and carriage returns among the bytes to the counts, sixteen bytes a step.
void CountCommasAndCrs(const uint8_t *bytes, std::size_t count, uint32_t &commas, uint32_t &crs)
{
	using Bytes16 = uint8_t __attribute__((vector_size(16)));
	std::size_t i = 0;
	while (i + 16 <= count) {
		Bytes16 comma_lanes = {};
		Bytes16 cr_lanes = {};
		// At most 255 steps before the lanes are summed, so that none overflows.
		const std::size_t stop = std::min(count, i + 255 * 16);
		for (; i + 16 <= stop; i += 16) {
			Bytes16 v;
			std::memcpy(&v, bytes + i, 16);
			// A lane that matches is all ones: subtracting counts it.
			comma_lanes -= reinterpret_cast<Bytes16>(v == ',');
			cr_lanes -= reinterpret_cast<Bytes16>(v == Cr);
		}
		uint8_t lanes[16];
		std::memcpy(lanes, &comma_lanes, 16);
		commas += LaneSum(lanes);
		std::memcpy(lanes, &cr_lanes, 16);
		crs += LaneSum(lanes);
	}
	for (; i < count; ++i) {
		commas += bytes[i] == ',' ? 1 : 0;
		crs += bytes[i] == Cr ? 1 : 0;
	}
}

// Bytes of one line, no line feed among them.
void TakeLinePiece(EditionCheck &c, const uint8_t *bytes, std::size_t count)
{
	if (count == 0) {
		return;
	}
	const std::size_t kept = c.line_number == 1 ? KeptLineChars : ParsedLineChars;
	if (c.line_length < kept) {
		const std::size_t n = std::min(count, kept - c.line_length);
		std::memcpy(c.line + c.line_length, bytes, n);
	}
	c.line_length += count;
	CountCommasAndCrs(bytes, count, c.line_commas, c.line_crs);
	c.line_ends_in_cr = bytes[count - 1] == Cr;
}

// Bytes after the first line, a Ctrl-Z that may be final already held back.
void TakeBody(EditionCheck &c, const uint8_t *bytes, std::size_t count)
{
	c.crc = Crc16Update(c.crc, bytes, count);
	c.body_bytes += count;
	if (c.scope == EditionScope::ChecksumOnly) {
		return;
	}
	if (!c.ctrl_z_inside && std::memchr(bytes, CtrlZ, count) != nullptr) {
		c.ctrl_z_inside = true;
		// The line of the first Ctrl-Z: lines ended so far plus those before it here.
		const auto *z = static_cast<const uint8_t *>(std::memchr(bytes, CtrlZ, count));
		const uint32_t before = static_cast<uint32_t>(std::count(bytes, z, Lf));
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
			AddFault(c, 1, FaultKind::DayMismatch,
			         std::string_view(digits, static_cast<std::size_t>(n)),
			         static_cast<uint32_t>(c.expected_day));
		}
	}
}

EditionVerdict VerdictOf(const EditionCheck &c)
{
	if (c.fault_count > 0) {
		return EditionVerdict::Malformed;
	}
	return c.crc == c.claimed_crc ? EditionVerdict::Verified : EditionVerdict::WrongChecksum;
}

int32_t DayOfName(const char *name, std::size_t length)
{
	const std::string_view n(name, length);
	const std::size_t slash = n.find_last_of("\\/:");
	const std::string_view file = slash == std::string_view::npos ? n : n.substr(slash + 1);
	const std::size_t dot = file.find('.');
	if (dot == std::string_view::npos) {
		return -1;
	}
	const std::string_view ext = file.substr(dot + 1);
	if (ext.empty() || ext.size() > 3) {
		return -1;
	}
	int32_t value = 0;
	for (const char ch : ext) {
		if (ch < '0' || ch > '9') {
			return -1;
		}
		value = value * 10 + (ch - '0');
	}
	return value;
}

std::size_t DescribeFault(const Fault &f, char *text, std::size_t capacity)
{
	const int n = static_cast<int>(f.excerpt_length);
	int written = 0;
	switch (f.kind) {
	case FaultKind::EmptyFile:
		written = std::snprintf(text, capacity, "the file is empty");
		break;
	case FaultKind::NoChecksum:
		written = std::snprintf(text, capacity, "no checksum after the last \":\"");
		break;
	case FaultKind::NoDayNumber:
		written = std::snprintf(text, capacity, "no \"Day number\"");
		break;
	case FaultKind::DayMismatch:
		written =
		    std::snprintf(text, capacity, "day number %.*s, but the file is numbered %03u",
		                  n, f.excerpt, f.number);
		break;
	case FaultKind::LfWithoutCr:
		written = std::snprintf(text, capacity, "line feed without carriage return");
		break;
	case FaultKind::CrWithoutLf:
		written = std::snprintf(text, capacity, "carriage return without line feed");
		break;
	case FaultKind::NoLineEnd:
		written = std::snprintf(text, capacity, "the last line has no line end");
		break;
	case FaultKind::CtrlZInside:
		written = std::snprintf(text, capacity, "Ctrl-Z before the end of the file");
		break;
	case FaultKind::EmptyLine:
		written = std::snprintf(text, capacity, "empty line");
		break;
	case FaultKind::UnknownKeyword:
		written = std::snprintf(text, capacity, "unknown keyword \"%.*s\"", n, f.excerpt);
		break;
	case FaultKind::BadNodeNumber:
		written = std::snprintf(text, capacity, "no node number: \"%.*s\"", n, f.excerpt);
		break;
	case FaultKind::FewFields:
		written = std::snprintf(text, capacity, "%u fields, at least %zu needed", f.number,
		                        MinimumFields);
		break;
	case FaultKind::LineTooLong:
		written = std::snprintf(text, capacity, "%u characters, more than %zu", f.number,
		                        KeptLineChars);
		break;
	}
	return written < 0 ? 0 : std::min(static_cast<std::size_t>(written), capacity - 1);
}
