// Reading the run log in end-to-end tests: each line split into its mark, time stamp,
// process id and text, every line checked for the form on the way.
#pragma once

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace logtest
{

struct LogEntry {
	char mark = '?';
	long pid = 0;
	std::string text;
};

// The log's lines; a line not of the form "M DD Mon HH:MM:SS [pid] text" (or one not
// ended) fails the test.
inline std::vector<LogEntry> ParseLog(const std::string &log)
{
	static const std::regex form(
	    R"(([-+!?]) (0[1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
	    R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] \[([0-9]+)\] (.*))");
	std::vector<LogEntry> entries;
	std::size_t at = 0;
	while (at < log.size()) {
		const std::size_t end = log.find('\n', at);
		EXPECT_NE(end, std::string::npos) << "a half line at the end: " << log.substr(at);
		if (end == std::string::npos) {
			break;
		}
		const std::string line = log.substr(at, end - at);
		std::smatch m;
		EXPECT_TRUE(std::regex_match(line, m, form)) << "not a log line: " << line;
		if (m.size() == 7) {
			entries.push_back({m[1].str()[0], std::stol(m[5].str()), m[6].str()});
		}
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
