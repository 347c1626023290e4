// korvel-check's edition reader. Input: a byte for the size of the pieces the edition is
// fed in (0: all at once), two bytes for the day number of the file's extension (-1 to
// 999), then the edition. The streaming check, fed at once and in pieces, must come to
// what a plain line-by-line reference makes of the bytes: the first line's checksum and
// day number, the CRC-16 of the rest (computed a bit at a time), the lines, nodes, zones
// and nets, and every fault of line end and line form.
#include "apply/crc16.h"
#include "apply/nodeline.h"
#include "fuzz/support/reference.h"
#include "fuzz/support/scratch.h"
#include "tools/check/edition.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{

struct RefFault {
	uint32_t line;
	FaultKind kind;
	uint32_t number;
	std::string excerpt;
	auto operator<=>(const RefFault &) const = default;
};

struct Reference {
	bool claims = false;
	bool wrong = false; // the claim is no number
	uint16_t claimed = 0;
	int32_t day = -1;
	uint16_t crc = 0;
	uint32_t lines = 0, nodes = 0, zones = 0, nets = 0;
	std::vector<RefFault> faults;
	std::optional<RefFault> day_differs; // the warning of a file numbered otherwise
};

void Add(Reference &r, uint32_t line, FaultKind kind, std::string_view excerpt = {},
         uint32_t number = 0)
{
	r.faults.push_back({line, kind, number, std::string(excerpt.substr(0, ExcerptChars))});
}

bool IsKeyword(std::string_view word)
{
	for (const char *k : {"", "Zone", "Region", "Host", "Hub", "Pvt", "Hold", "Down"}) {
		if (word == k) {
			return true;
		}
	}
	return false;
}

// One line's faults and counts: its text up to the line feed (or the end), ended by a line
// feed or not.
void TakeLine(Reference &r, uint32_t number, std::string_view text, bool by_line_feed)
{
	std::size_t length = text.size();
	if (!by_line_feed) {
		Add(r, number, FaultKind::NoLineEnd);
	} else if (length > 0 && text.back() == '\r') {
		--length;
	} else {
		Add(r, number, FaultKind::LfWithoutCr);
	}
	const std::string_view line = text.substr(0, length);
	if (line.find('\r') != std::string_view::npos) {
		Add(r, number, FaultKind::CrWithoutLf);
	}
	++r.lines;
	if (number == 1) {
		return;
	}
	if (length > KeptLineChars) {
		Add(r, number, FaultKind::LineTooLong, {}, static_cast<uint32_t>(length));
	}
	// The form is read from the line's start only.
	const std::string_view kept = line.substr(0, ParsedLineChars);
	if (kept.empty()) {
		Add(r, number, FaultKind::EmptyLine);
		return;
	}
	if (kept.front() == ';') {
		return;
	}
	const std::size_t comma = kept.find(',');
	const std::string_view word = kept.substr(0, comma);
	if (comma == std::string_view::npos || !IsKeyword(word)) {
		Add(r, number, FaultKind::UnknownKeyword, word);
		return;
	}
	const std::string_view rest = kept.substr(comma + 1);
	const std::string_view digits = rest.substr(0, rest.find(','));
	const bool numbered = !digits.empty() && digits.size() <= 9 &&
	                      digits.find_first_not_of("0123456789") == std::string_view::npos;
	if (!numbered) {
		Add(r, number, FaultKind::BadNodeNumber, digits);
	} else {
		++r.nodes;
		r.zones += word == "Zone" ? 1u : 0u;
		r.nets += word == "Region" || word == "Host" ? 1u : 0u;
	}
	const auto fields = static_cast<uint32_t>(std::count(line.begin(), line.end(), ',')) + 1;
	if (fields < MinimumFields) {
		Add(r, number, FaultKind::FewFields, {}, fields);
	}
}

Reference ReferenceCheck(std::string_view bytes, int32_t expected_day)
{
	Reference r;
	if (bytes.empty()) {
		Add(r, 1, FaultKind::EmptyFile);
		return r;
	}
	const std::size_t first_lf = bytes.find('\n');
	const std::string_view first = bytes.substr(0, first_lf);
	const std::string_view header = first.substr(0, KeptLineChars);
	// The body: every byte after the first line's line feed, but a final Ctrl-Z.
	std::string_view body;
	if (first_lf != std::string_view::npos) {
		body = bytes.substr(first_lf + 1);
		if (!body.empty() && body.back() == '\x1A') {
			body.remove_suffix(1);
		}
	}
	std::string_view claim = header;
	if (!claim.empty() && claim.back() == '\r') {
		claim.remove_suffix(1);
	}
	const int32_t stated = fuzzsupport::ReferenceStatedChecksum(claim);
	r.claims = stated != -1;
	r.wrong = stated == -2;
	r.claimed = static_cast<uint16_t>(stated >= 0 ? stated : 0);
	if (const std::size_t at = header.find("Day number"); at != std::string_view::npos) {
		std::string_view rest = header.substr(at + 10);
		rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
		const std::size_t n = std::min<std::size_t>(
		    3, std::min(rest.find_first_not_of("0123456789"), rest.size()));
		if (n > 0) {
			r.day = std::stoi(std::string(rest.substr(0, n)));
		}
	}
	r.crc = Crc16Bitwise(0, reinterpret_cast<const uint8_t *>(body.data()), body.size());

	TakeLine(r, 1, first, first_lf != std::string_view::npos);
	if (const std::size_t z = body.find('\x1A'); z != std::string_view::npos) {
		const auto before =
		    static_cast<uint32_t>(std::count(body.begin(), body.begin() + z, '\n'));
		Add(r, 2 + before, FaultKind::CtrlZInside);
	}
	uint32_t number = 2;
	std::size_t at = 0;
	for (std::size_t lf; (lf = body.find('\n', at)) != std::string_view::npos; at = lf + 1) {
		TakeLine(r, number++, body.substr(at, lf - at), true);
	}
	if (at < body.size()) {
		TakeLine(r, number, body.substr(at), false);
	}
	if (!header.empty()) {
		if (!r.claims) {
			Add(r, 1, FaultKind::NoChecksum);
		}
		if (r.day < 0) {
			Add(r, 1, FaultKind::NoDayNumber);
		} else if (expected_day >= 0 && r.day != expected_day) {
			// Only a warning: editions are matched by their first lines.
			char digits[12];
			std::snprintf(digits, sizeof digits, "%03d", r.day % 1000);
			r.day_differs = {1, FaultKind::DayMismatch,
			                 static_cast<uint32_t>(expected_day), digits};
		}
	}
	return r;
}

EditionCheck Check(std::string_view bytes, int32_t day, std::size_t piece)
{
	EditionCheck c;
	BeginEditionCheck(c, day);
	const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
	const std::size_t step = piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : piece;
	for (std::size_t at = 0; at < bytes.size(); at += step) {
		FeedEditionCheck(c, p + at, std::min(step, bytes.size() - at));
	}
	EndEditionCheck(c);
	return c;
}

void Compare(const EditionCheck &c, const Reference &r, const char *how)
{
	const std::string in = std::string(" (") + how + ")";
	FUZZ_CHECK(c.claims_crc == r.claims && c.claim_is_wrong == r.wrong &&
	               c.claimed_crc == r.claimed,
	           "the stated checksum " + std::to_string(c.claimed_crc) + ", the reference's " +
	               std::to_string(r.claimed) + in);
	FUZZ_CHECK(c.day == r.day, "day " + std::to_string(c.day) + ", the reference's " +
	                               std::to_string(r.day) + in);
	FUZZ_CHECK(c.crc == r.crc, "CRC-16 " + std::to_string(c.crc) + ", bit by bit " +
	                               std::to_string(r.crc) + in);
	FUZZ_CHECK(c.lines == r.lines && c.nodes == r.nodes && c.zones == r.zones &&
	               c.nets == r.nets,
	           "lines, nodes, zones and nets as the reference counts them" + in);
	FUZZ_CHECK(c.fault_count == r.faults.size(), std::to_string(c.fault_count) +
	                                                 " faults, the reference finds " +
	                                                 std::to_string(r.faults.size()) + in);
	// A Ctrl-Z inside is noted when the piece holding it comes, so the order of the listed
	// faults depends on the pieces; the faults themselves do not.
	if (r.faults.size() <= ListedFaults) {
		std::vector<RefFault> listed;
		for (std::size_t i = 0; i < r.faults.size(); ++i) {
			const Fault &f = c.faults[i];
			listed.push_back(
			    {f.line, f.kind, f.number, std::string(f.excerpt, f.excerpt_length)});
		}
		std::vector<RefFault> want = r.faults;
		std::sort(listed.begin(), listed.end());
		std::sort(want.begin(), want.end());
		FUZZ_CHECK(listed == want, "the faults listed are the reference's" + in);
	}
	const Fault &w = c.day_warning;
	FUZZ_CHECK(c.day_differs == r.day_differs.has_value() &&
	               (!c.day_differs ||
	                RefFault{w.line, w.kind, w.number,
	                         std::string(w.excerpt, w.excerpt_length)} == *r.day_differs),
	           "the day number's warning as the reference gives it" + in);
	const bool verified = r.faults.empty() && !r.wrong && r.crc == r.claimed;
	FUZZ_CHECK((VerdictOf(c) == EditionVerdict::Verified) == verified,
	           "verified exactly when faultless and the checksum holds" + in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 3) {
		return 0;
	}
	const std::size_t piece = data[0];
	const int32_t day = static_cast<int32_t>((data[1] << 8 | data[2]) % 1001) - 1;
	const std::string_view bytes(reinterpret_cast<const char *>(data + 3), size - 3);
	const Reference r = ReferenceCheck(bytes, day);
	Compare(Check(bytes, day, 0), r, "fed at once");
	if (piece != 0) {
		Compare(Check(bytes, day, piece), r, "fed in pieces");
	}
	return 0;
}
