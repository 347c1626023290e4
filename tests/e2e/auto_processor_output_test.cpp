// What a processor says reaches the screen as it comes, and when it fails its last lines
// are in KORVEL.LOG under its failure line: at most 20, each cut to 200 characters, with
// control characters shown as '?'. A processor that succeeds adds nothing to the log.
#include "tests/e2e/auto_fixture.h"
#include "tests/e2e/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

using autotest::AutoRunTest;

// Thirty lines, odd ones on standard output and even ones on standard error: two longer
// than 200 characters, one with a tab and an escape sequence, one ended by CR LF. Then it
// ends with the status its argument names, or hangs.
const std::string TalkerScript = R"sh(#!/bin/sh
i=1
while [ $i -le 30 ]; do
	case $i in
	12|25) line="line $i $(printf '%0250d' 0)" ;;
	27) line="$(printf 'line 27 tab\there esc\033[31mred')" ;;
	28) line="$(printf 'line 28 dos\r')" ;;
	*) line="line $i" ;;
	esac
	if [ $((i % 2)) -eq 1 ]; then printf '%s\n' "$line"; else printf '%s\n' "$line" >&2; fi
	i=$((i + 1))
done
[ "$1" = hang ] && exec sleep 30
exit "$1"
)sh";

// What the log holds of the talker's lines 11 to 30, after the line that says so.
std::vector<std::string> TalkerTail()
{
	std::vector<std::string> lines = {"- the last 20 of the 30 lines it wrote:"};
	for (int i = 11; i <= 30; ++i) {
		std::string text = "line " + std::to_string(i);
		if (i == 12 || i == 25) {
			text += " " + std::string(200 - text.size() - 1, '0');
		} else if (i == 27) {
			text = "line 27 tab?here esc?[31mred";
		} else if (i == 28) {
			text = "line 28 dos";
		}
		lines.push_back("- > " + text);
	}
	return lines;
}

class ProcessorOutputTest : public AutoRunTest
{
protected:
	void SetUp() override
	{
		AutoRunTest::SetUp();
		Write("FIDO/NLC/talker", TalkerScript);
		::chmod(Host("FIDO/NLC/talker").c_str(), 0755);
	}
	// A fresh week with the talker as the processor, run with standard output and error
	// in one stream, as a crontab's mail or the journal has them.
	testsupport::RunResult RunWeek(const std::string &processor,
	                               testsupport::RunOptions options = {})
	{
		FreshWeek();
		Write("FIDO/IN/NODEDIFF.341", autotest::SampleDiff());
		std::vector<std::string> cfg = autotest::ApplySection;
		cfg.push_back("PROCESSOR=" + processor);
		Config(cfg);
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LOG"));
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.OWE"));
		options.one_stream = true;
		return RunAuto(options);
	}
	// The log's lines from the processor's own on, as "M text".
	std::vector<std::string> LogFrom(const std::string &start)
	{
		const std::vector<std::string> log =
		    logtest::MarkedTexts(logtest::ParseLog(Read("FIDO/KORVEL.LOG")));
		auto at = std::find_if(log.begin(), log.end(), [&](const std::string &line) {
			return line.rfind(start, 0) == 0;
		});
		EXPECT_NE(at, log.end()) << start;
		return {at, log.end()};
	}
	std::string Ran(const std::string &processor)
	{
		return "ran " + processor + " in C:\\FIDO\\NLC (" + Host("FIDO/NLC") + "): ";
	}
};

TEST_F(ProcessorOutputTest, AFailedProcessorsLastLinesAreUnderItsFailureLine)
{
	struct Case {
		const char *what;
		const char *argument;
		const char *timeout; // KORVEL_CHILD_TIMEOUT
		int exit_code;
		const char *mark;
		const char *end; // how the processor's log line says it ended
		bool tail;
	} cases[] = {
	    {"fails", "3", nullptr, 69, "! ", "ended with exit code 3", true},
	    {"stopped", "hang", "1", 69, "! ", "stopped, it ran longer than KORVEL_CHILD_TIMEOUT",
	     true},
	    {"succeeds", "0", nullptr, 0, "+ ", "ended with exit code 0", false},
	};
	for (const Case &c : cases) {
		const std::string processor = "C:\\FIDO\\NLC\\TALKER " + std::string(c.argument);
		testsupport::RunOptions options;
		if (c.timeout != nullptr) {
			options.env["KORVEL_CHILD_TIMEOUT"] = c.timeout;
		}
		const auto r = RunWeek(processor, options);
		EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
		// Every line on the screen, whole and in the order written.
		std::string screen;
		for (int i = 1; i <= 30; ++i) {
			screen += "line " + std::to_string(i) +
			          (i == 12 || i == 25 ? " " + std::string(250, '0') : "") +
			          (i == 27 ? " tab\there esc\033[31mred" : "") +
			          (i == 28 ? " dos\r" : "") + "\n";
		}
		EXPECT_NE(r.err.find(screen), std::string::npos) << c.what << "\n" << r.err;

		const std::string end = c.mark + Ran(processor) + c.end;
		const std::vector<std::string> log = LogFrom(c.mark + Ran(processor));
		std::vector<std::string> expected = {end};
		if (c.tail) {
			const std::vector<std::string> tail = TalkerTail();
			expected.insert(expected.end(), tail.begin(), tail.end());
		}
		ASSERT_GT(log.size(), expected.size()) << c.what;
		EXPECT_EQ(std::vector<std::string>(
		              log.begin(), log.begin() + static_cast<std::ptrdiff_t>(expected.size())),
		          expected)
		    << c.what;
		EXPECT_EQ(log[expected.size()].rfind("- > ", 0), std::string::npos) << c.what;
		EXPECT_EQ(log[expected.size()].find("lines it wrote"), std::string::npos) << c.what;
	}
}

// What a redirection in the processor's line sends to a file is the file's: the file has
// the standard output, and only the standard error reaches the screen and the log.
TEST_F(ProcessorOutputTest, WhatTheLineRedirectsToAFileIsNotTheScreens)
{
	const std::string processor = "C:\\FIDO\\NLC\\TALKER 3 >C:\\FIDO\\OUT.TXT";
	const auto r = RunWeek(processor);
	EXPECT_EQ(r.exit_code, 69) << r.err;
	EXPECT_NE(Read("FIDO/OUT.TXT").find("line 1\nline 3\n"), std::string::npos);
	EXPECT_EQ(r.err.find("line 1\n"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("line 2\nline 4\n"), std::string::npos) << r.err;
	const std::vector<std::string> log = LogFrom("! " + Ran(processor));
	ASSERT_GE(log.size(), 16u);
	EXPECT_EQ(log[1], "- > line 2");
	EXPECT_EQ(log[15], "- > line 30");
	EXPECT_EQ(log[16].rfind("- > ", 0), std::string::npos);
}

} // namespace
