// Editions and nodediffs for the runs of the built korvel-check: small hand-made ones with
// a correct checksum, and the nodediff between two editions.
#pragma once

#include "apply/crc16.h"
#include "tests/support/temp_drive.h"

#include <cstdio>
#include <string>
#include <vector>

namespace checkfixtures
{

// An edition of the given day: the first line with the body's CRC-16, the body, a Ctrl-Z.
inline std::string Edition(const std::string &body, int day, int year = 2029)
{
	const uint16_t crc =
	    Crc16Update(0, reinterpret_cast<const uint8_t *>(body.data()), body.size());
	char header[96];
	std::snprintf(header, sizeof header,
	              ";A Test Nodelist for Friday, %d -- Day number %03d : %05u", year, day,
	              unsigned{crc});
	return std::string(header) + "\r\n" + body + "\x1A";
}

inline std::vector<std::string> Lines(const std::string &edition)
{
	std::vector<std::string> lines;
	std::size_t at = 0;
	for (std::size_t end; (end = edition.find("\r\n", at)) != std::string::npos; at = end + 2) {
		lines.push_back(edition.substr(at, end - at));
	}
	return lines;
}

// The nodediff from one edition to the next: the lines both share at their start and end
// copied, the rest dropped and added.
inline std::string DiffBetween(const std::string &old_edition, const std::string &new_edition)
{
	const auto a = Lines(old_edition);
	const auto b = Lines(new_edition);
	std::size_t head = 0;
	while (head < a.size() && head < b.size() && a[head] == b[head]) {
		++head;
	}
	std::size_t tail = 0;
	while (tail < a.size() - head && tail < b.size() - head &&
	       a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
		++tail;
	}
	std::string diff = a[0] + "\r\n";
	if (head > 0) {
		diff += "C" + std::to_string(head) + "\r\n";
	}
	if (a.size() - head - tail > 0) {
		diff += "D" + std::to_string(a.size() - head - tail) + "\r\n";
	}
	if (b.size() - head - tail > 0) {
		diff += "A" + std::to_string(b.size() - head - tail) + "\r\n";
		for (std::size_t i = head; i < b.size() - tail; ++i) {
			diff += b[i] + "\r\n";
		}
	}
	if (tail > 0) {
		diff += "C" + std::to_string(tail) + "\r\n";
	}
	return diff;
}

inline testsupport::RunResult RunCheck(const std::string &root,
                                       const std::vector<std::string> &args)
{
	testsupport::RunOptions options;
	options.program = KORVEL_CHECK;
	return testsupport::RunKorvel(root, args, options);
}

// The same, its reports and failures on one stream, in the order written (all in err).
inline testsupport::RunResult RunCheckOneStream(const std::string &root,
                                                const std::vector<std::string> &args)
{
	testsupport::RunOptions options;
	options.program = KORVEL_CHECK;
	options.one_stream = true;
	return testsupport::RunKorvel(root, args, options);
}

} // namespace checkfixtures
