/*
 * Sums an edition as its bytes stream past and compares the result with the number its first line
 * states. BeginEditionSum clears a sum, FeedEditionSum then takes the bytes in order, piece by
 * piece, and JudgeChecksums reads both global sums once they are complete. ChecksumReason reads
 * the same sums again for its figures, so it must run before either is restarted.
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
	if (!sum.first_line_done) {
		const auto *lf = static_cast<const uint8_t *>(std::memchr(bytes, '\n', count));
		const std::size_t piece =
		    lf != nullptr ? static_cast<std::size_t>(lf - bytes) : count;
		// A first line split over several calls is gathered here bit by bit; its CR stays in and
		// StatedChecksum strips it.
		sum.first_line.Append(
		    std::string_view(reinterpret_cast<const char *>(bytes), piece));
		if (lf == nullptr) {
			return;
		}
		sum.first_line_done = true;
		// The line feed is skipped too: of "ab\r\ncd" piece is 3, four bytes go, and the CRC
		// starts at "cd".
		bytes += piece + 1;
		count -= piece + 1;
	}
	sum.crc = Crc16Update(sum.crc, bytes, count);
}

bool StatedChecksum(const String255 &first_line, uint16_t &value)
{
	std::string_view line = first_line.view();
	if (!line.empty() && line.back() == '\r') {
		line.remove_suffix(1);
	}
	const std::size_t colon = line.rfind(':');
	if (colon == std::string_view::npos) {
		return false;
	}
	std::string_view digits = line.substr(colon + 1);
	while (!digits.empty() && digits.front() == ' ') {
		digits.remove_prefix(1);
	}
	while (!digits.empty() && digits.back() == ' ') {
		digits.remove_suffix(1);
	}
	uint32_t number = 0;
	// Five digits reach 99999, so the range is tested before the cast, which would turn 70000 into
	// 4464.
	if (!DigitsValue(digits, 5, number) || number > 0xFFFF) {
		return false;
	}
	value = static_cast<uint16_t>(number);
	return true;
}

ChecksumVerdict JudgeChecksums()
{
	uint16_t stated = 0;
	if (!StatedChecksum(NewEditionSum.first_line, stated)) {
		return ChecksumVerdict::NoChecksum;
	}
	if (NewEditionSum.crc == stated) {
		return ChecksumVerdict::Verified;
	}
	// The old edition is blamed only when it states a checksum and misses it; stating none leaves
	// a plain mismatch.
	uint16_t old_stated = 0;
	if (StatedChecksum(OldEditionSum.first_line, old_stated) &&
	    OldEditionSum.crc != old_stated) {
		return ChecksumVerdict::OldDamaged;
	}
	return ChecksumVerdict::Mismatch;
}

bool ChecksumRefuses(ChecksumVerdict verdict)
{
	return EditionVerification == Verification::Refuse &&
	       (verdict == ChecksumVerdict::Mismatch || verdict == ChecksumVerdict::OldDamaged);
}

std::string ChecksumReason(ChecksumVerdict verdict, const String255 &new_name,
                           const String255 &old_name)
{
	uint16_t stated = 0;
	const bool refused = ChecksumRefuses(verdict);
	const std::string kept = ": " + new_name.str() + " kept, as verification is off";
	switch (verdict) {
	case ChecksumVerdict::Verified:
		break;
	case ChecksumVerdict::NoChecksum:
		return "  " + new_name.str() +
		       " states no checksum in its first line: not verified";
	case ChecksumVerdict::Mismatch:
		// The result can be ignored: JudgeChecksums gives this verdict only when the line stated a
		// number.
		StatedChecksum(NewEditionSum.first_line, stated);
		return "  " + new_name.str() + (refused ? " would have" : " has") + " checksum " +
		       std::to_string(NewEditionSum.crc) + ", its first line says " +
		       std::to_string(stated) + (refused ? "" : kept);
	case ChecksumVerdict::OldDamaged:
		StatedChecksum(OldEditionSum.first_line, stated);
		return "  " + old_name.str() + " is damaged: checksum " + std::to_string(stated) +
		       " in its first line, " + std::to_string(OldEditionSum.crc) + " computed" +
		       (refused ? "" : kept);
	}
	return std::string();
}
