// Reading the run log in end-to-end tests: each line split into its mark, time stamp,
// process id and text, every line checked for the form on the way.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace logtest
{

struct LogEntry {
	char mark = '?';
	long pid = 0;
	std::string text;
};

// The entry of one line of the form "M DD Mon HH:MM:SS [pid] text"; false when it is not
// of that form.
inline bool ParseLine(const std::string &line, LogEntry &entry)
{
	static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
	const auto digits = [&](std::size_t at, std::size_t n, int most) {
		if (at + n > line.size()) {
			return false;
		}
		int value = 0;
		for (std::size_t i = at; i < at + n; ++i) {
			if (line[i] < '0' || line[i] > '9') {
				return false;
			}
			value = value * 10 + (line[i] - '0');
		}
		return value <= most;
	};
	// "+ 22 Dec 08:27:39 [": 19 characters before the process id.
	if (line.size() < 22 || std::string("+-!?").find(line[0]) == std::string::npos ||
	    line[1] != ' ' || !digits(2, 2, 31) || line.compare(2, 2, "00") == 0 ||
	    line[4] != ' ' || months.find(line.substr(5, 3)) % 3 != 0 ||
	    months.find(line.substr(5, 3)) == std::string::npos || line[8] != ' ' ||
	    !digits(9, 2, 23) || line[11] != ':' || !digits(12, 2, 59) || line[14] != ':' ||
	    !digits(15, 2, 59) || line.compare(17, 2, " [") != 0) {
		return false;
	}
	const std::size_t close = line.find("] ", 19);
	if (close == std::string::npos || close == 19 || !digits(19, close - 19, 1 << 30)) {
		return false;
	}
	entry.mark = line[0];
	entry.pid = std::stol(line.substr(19, close - 19));
	entry.text = line.substr(close + 2);
	return true;
}

// The log's lines; a line not of that form (or one not ended) fails the test.
inline std::vector<LogEntry> ParseLog(const std::string &log)
{
	std::vector<LogEntry> entries;
	std::size_t at = 0;
	while (at < log.size()) {
		const std::size_t end = log.find('\n', at);
		EXPECT_NE(end, std::string::npos) << "a half line at the end: " << log.substr(at);
		if (end == std::string::npos) {
			break;
		}
		const std::string line = log.substr(at, end - at);
		LogEntry entry;
		EXPECT_TRUE(ParseLine(line, entry)) << "not a log line: " << line;
		entries.push_back(entry);
		at = end + 1;
	}
	return entries;
}

// The lines as "M text", the stamps and process ids left out.
inline std::vector<std::string> MarkedTexts(const std::vector<LogEntry> &entries)
{
	std::vector<std::string> texts;
	for (const LogEntry &e : entries) {
		texts.push_back(std::string(1, e.mark) + " " + e.text);
	}
	return texts;
}

} // namespace logtest
