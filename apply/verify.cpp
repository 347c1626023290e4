/*
 * Sums two editions while their bytes stream past, then compares each sum with the number in that
 * edition's own first line. BeginEditionSum must reset a sum before FeedEditionSum takes its
 * blocks in file order, and JudgeChecksums reads both global sums after the last block.
 * ChecksumRefuses turns the verdict into a decision under EditionVerification; ChecksumReason
 * words it from the same sums, which must stay untouched until then.
 */
#include "apply/verify.h"

#include "apply/crc16.h"
#include "fileutil/strings.h"

#include <cstring>
#include <string_view>

Verification EditionVerification = Verification::Refuse;
EditionSum NewEditionSum;
EditionSum OldEditionSum;

void BeginEditionSum(EditionSum &sum)
{
	sum = EditionSum{};
}

void FeedEditionSum(EditionSum &sum, const uint8_t *bytes, std::size_t count)
{
	// A block may end inside the first line, so the line is gathered across calls and nothing
	// reaches the CRC before its line feed.
	if (!sum.first_line_done) {
		const auto *lf = static_cast<const uint8_t *>(std::memchr(bytes, '\n', count));
		const std::size_t piece =
		    lf != nullptr ? static_cast<std::size_t>(lf - bytes) : count;
		sum.first_line.Append(
		    std::string_view(reinterpret_cast<const char *>(bytes), piece));
		if (lf == nullptr) {
			return;
		}
		sum.first_line_done = true;
		// Steps over the line feed too: with 13 bytes and piece 2, 10 remain for the CRC.
		bytes += piece + 1;
		count -= piece + 1;
	}
	sum.crc = Crc16Update(sum.crc, bytes, count);
}

std::string_view ChecksumField(std::string_view line)
{
	if (!line.empty() && line.back() == '\r') {
		line.remove_suffix(1);
	}
	const std::size_t colon = line.rfind(':');
	if (colon == std::string_view::npos) {
		return {};
	}
	std::string_view field = line.substr(colon + 1);
	while (!field.empty() && field.front() == ' ') {
		field.remove_prefix(1);
	}
	while (!field.empty() && field.back() == ' ') {
		field.remove_suffix(1);
	}
	return field;
}

StatedSum StatedChecksum(const String255 &first_line, uint16_t &value)
{
	const std::string_view field = ChecksumField(first_line.view());
	if (field.empty()) {
		return StatedSum::None;
	}
	uint32_t number = 0;
	// Five digits can reach 99999, so 70000 passes the digit test and fails the range test; value
	// is set only for Number.
	if (!DigitsValue(field, 5, number) || number > 0xFFFF) {
		return StatedSum::Wrong;
	}
	value = static_cast<uint16_t>(number);
	return StatedSum::Number;
}

ChecksumVerdict JudgeChecksums()
{
	uint16_t stated = 0;
	switch (StatedChecksum(NewEditionSum.first_line, stated)) {
	case StatedSum::None:
		return ChecksumVerdict::NoChecksum;
	case StatedSum::Number:
		if (NewEditionSum.crc == stated) {
			return ChecksumVerdict::Verified;
		}
		// The old edition is checked before the new one is blamed, as its damage carries over.
		break;
	case StatedSum::Wrong:
		break;
	}
	uint16_t old_stated = 0;
	const StatedSum old = StatedChecksum(OldEditionSum.first_line, old_stated);
	// An old edition that states no checksum proves nothing, so the verdict stays Mismatch.
	if (old == StatedSum::Wrong ||
	    (old == StatedSum::Number && OldEditionSum.crc != old_stated)) {
		return ChecksumVerdict::OldDamaged;
	}
	return ChecksumVerdict::Mismatch;
}

namespace
{

// The checksum a first line states, as a line names it: the number, or the field as it
// stands when it is no number.
std::string StatedText(const String255 &first_line)
{
	uint16_t stated = 0;
	return StatedChecksum(first_line, stated) == StatedSum::Number
	           ? std::to_string(stated)
	           : std::string(ChecksumField(first_line.view()));
}

} // namespace

bool ChecksumRefuses(ChecksumVerdict verdict)
{
	// NoChecksum is never refused, even under Refuse.
	return EditionVerification == Verification::Refuse &&
	       (verdict == ChecksumVerdict::Mismatch || verdict == ChecksumVerdict::OldDamaged);
}

std::string ChecksumReason(ChecksumVerdict verdict, const String255 &new_name,
                           const String255 &old_name)
{
	const bool refused = ChecksumRefuses(verdict);
	// Appended only when the edition is kept despite a bad sum.
	const std::string kept = ": " + new_name.str() + " kept, as verification is off";
	switch (verdict) {
	case ChecksumVerdict::Verified:
		break;
	case ChecksumVerdict::NoChecksum:
		return "  " + new_name.str() +
		       " states no checksum in its first line: not verified";
	case ChecksumVerdict::Mismatch:
		return "  " + new_name.str() + (refused ? " would have" : " has") + " checksum " +
		       std::to_string(NewEditionSum.crc) + ", its first line says " +
		       StatedText(NewEditionSum.first_line) + (refused ? "" : kept);
	case ChecksumVerdict::OldDamaged:
		return "  " + old_name.str() + " is damaged: checksum " +
		       StatedText(OldEditionSum.first_line) + " in its first line, " +
		       std::to_string(OldEditionSum.crc) + " computed" + (refused ? "" : kept);
	}
	return std::string();
}
