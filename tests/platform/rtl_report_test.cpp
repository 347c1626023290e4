// The pending-error slot, the run-time error report, the program's ends, the heap and the
// program's parameters. Ends of the program run in a forked child whose standard output and
// exit code are collected.
#include "platform/dos/program.h"
#include "platform/rtl/rtl.h"
#include "tests/support/run_to_end.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

using testsupport::Ended;
using testsupport::RunToEnd;

// Checks the error slot, the error report, the ways a program ends, the heap's accounting and the
// splitting of the command tail. All of these live in process-wide state, so the fixture resets
// the library before and after each test. Whatever ends the program runs inside RunToEnd, and the
// test then compares the text and exit code that come back. Heap refusals are staged by a call or
// by an environment variable, and the installed handler decides whether a refused request gives
// null or ends the program.
class RtlTest : public ::testing::Test
{
protected:
	void SetUp() override { rtl::ResetForTests(); }
	void TearDown() override { rtl::ResetForTests(); }
};

TEST_F(RtlTest, SlotKeepsTheLatestFailureUntilTaken)
{
	EXPECT_EQ(rtl::PendingIoError(), 0);
	rtl::SetIoError(2);
	rtl::SetIoError(0); // a success leaves it
	EXPECT_EQ(rtl::PendingIoError(), 2);
	rtl::SetIoError(dos::Error::AccessDenied);
	EXPECT_EQ(rtl::TakeIoError(), 5);
	EXPECT_EQ(rtl::PendingIoError(), 0);
	EXPECT_EQ(rtl::TakeIoError(), 0);
	rtl::CheckIo(); // nothing pending: nothing happens
}

TEST_F(RtlTest, PlaceNamesTheFolderAndTheLine)
{
	// Must stay directly above the call it measures, since Here takes the line on which it is
	// written.
	const int line = __LINE__ + 1;
	const rtl::Place p = rtl::Place::Here();
	EXPECT_EQ(p.segment, 0); // tests/platform counts as the platform
	EXPECT_EQ(p.offset, line);
}

TEST_F(RtlTest, CheckWithoutAPlaceReportsTheLineOfItsCaller)
{
	// Counts down to the CheckIo line inside the lambda. A line added or removed between the two
	// makes the expected address wrong.
	const unsigned line = __LINE__ + 3;
	const Ended e = RunToEnd([] {
		rtl::SetIoError(2);
		rtl::CheckIo();
	});
	char expected[64];
	std::snprintf(expected, sizeof expected, "Runtime error 002 at 0000:%04X.\r\n", line);
	EXPECT_EQ(e.out, expected);
}

TEST_F(RtlTest, ReportGoesToStandardOutputWithTheNumberAsExitCode)
{
	struct Case {
		uint16_t number;
		rtl::Place place;
		std::string text;
	};
	// The error number is padded to three decimal digits, segment and offset to four upper-case
	// hexadecimal ones. The number is also the exit code, so it has to fit in the 8 bits a process
	// can return.
	const Case cases[] = {
	    {2, {2, 0x1A3}, "Runtime error 002 at 0002:01A3.\r\n"},
	    {101, {0, 0}, "Runtime error 101 at 0000:0000.\r\n"},
	    {203, {5, 0xBEEF}, "Runtime error 203 at 0005:BEEF.\r\n"},
	};
	for (const Case &c : cases) {
		const Ended e = RunToEnd([&] { rtl::RunError(c.number, c.place); });
		EXPECT_EQ(e.out, c.text);
		EXPECT_EQ(e.exit_code, c.number);
	}
}

TEST_F(RtlTest, CheckStopsOnAPendingError)
{
	const Ended e = RunToEnd([] {
		rtl::SetIoError(3);
		rtl::CheckIo({4, 0x10});
	});
	EXPECT_EQ(e.out, "Runtime error 003 at 0004:0010.\r\n");
	EXPECT_EQ(e.exit_code, 3);
}

TEST_F(RtlTest, HaltNeverDropsAPendingError)
{
	// Halt is asked for code 0, but the pending 101 wins: it is reported at the place given to
	// Halt and becomes the exit code. With nothing pending, as below, Halt prints nothing and
	// returns its own code.
	const Ended pending = RunToEnd([] {
		rtl::SetIoError(101);
		rtl::Halt(0, {1, 0x20});
	});
	EXPECT_EQ(pending.out, "Runtime error 101 at 0001:0020.\r\n");
	EXPECT_EQ(pending.exit_code, 101);

	const Ended clean = RunToEnd([] { rtl::Halt(4); });
	EXPECT_EQ(clean.out, "");
	EXPECT_EQ(clean.exit_code, 4);
}

void FirstProc()
{
	std::fputs("first ", stdout);
}
void SecondProc()
{
	std::fputs("second ", stdout);
	rtl::Terminate(7); // an end from an exit procedure runs the rest once
}

// The order of running is SecondProc, whose Terminate(7) goes on with the remaining FirstProc and
// replaces the 9, then the end. Adding FirstProc again neither doubles it nor moves it to the
// front, as either would print "first" before "second".
TEST_F(RtlTest, ExitProceduresRunOnceLastAddedFirst)
{
	const Ended e = RunToEnd([] {
		rtl::AddExitProc(FirstProc);
		rtl::AddExitProc(SecondProc);
		rtl::AddExitProc(FirstProc); // already there: still once
		rtl::Terminate(9);
	});
	EXPECT_EQ(e.out, "second first ");
	EXPECT_EQ(e.exit_code, 7);
}

TEST_F(RtlTest, HeapAccountsForItsBlocks)
{
	// Compared with the use at the start, not with zero. Blocks count at their requested size,
	// 32000 + 100, without overhead, so a release has to name the same size as the request.
	const std::size_t before = rtl::HeapInUse();
	void *a = rtl::GetMem(32000);
	void *b = rtl::GetMem(100);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(rtl::HeapInUse(), before + 32100);
	rtl::FreeMem(a, 32000);
	rtl::FreeMem(b, 100);
	EXPECT_EQ(rtl::HeapInUse(), before);
}

// As the heap error handler, answering true turns a refused request into a null pointer; without
// it the request ends the program with error 203.
bool YieldNothing(std::size_t)
{
	return true;
}

TEST_F(RtlTest, RefusedRequestsYieldNothingUnderThePolicy)
{
	rtl::SetHeapErrorHandler(YieldNothing);
	// The count begins at this call and is used up by one refusal: request 1 is met, request 2
	// refused, request 3 met again. HeapRefuseAll, in contrast, holds until it is switched off.
	rtl::HeapRefuseNth(2);
	void *first = rtl::GetMem(10);
	EXPECT_NE(first, nullptr);
	EXPECT_EQ(rtl::GetMem(10), nullptr);
	void *third = rtl::GetMem(10);
	EXPECT_NE(third, nullptr);
	rtl::HeapRefuseAll(true);
	EXPECT_EQ(rtl::GetMem(1), nullptr);
	rtl::HeapRefuseAll(false);
	void *again = rtl::GetMem(1);
	EXPECT_NE(again, nullptr);
	rtl::FreeMem(first, 10);
	rtl::FreeMem(third, 10);
	rtl::FreeMem(again, 1);
}

TEST_F(RtlTest, RefusedRequestWithoutThePolicyIsRunTimeError203)
{
	const Ended e = RunToEnd([] {
		rtl::HeapRefuseAll(true);
		rtl::GetMem(10);
	});
	EXPECT_EQ(e.exit_code, 203);
	// Only the first 21 characters are compared, as the address after them depends on where the
	// request was made.
	EXPECT_EQ(e.out.substr(0, 21), "Runtime error 203 at ");
}

TEST_F(RtlTest, EnvironmentMakesTheNthRequestOfTheRunFail)
{
	// The variable is set before the heap is reset, so the count covers the requests from there
	// on: a and b are met, the third is refused, d is met.
	setenv("KORVEL_HEAP_REFUSE", "3", 1);
	rtl::ResetHeapForTests();
	rtl::SetHeapErrorHandler(YieldNothing);
	void *a = rtl::GetMem(1);
	void *b = rtl::GetMem(1);
	EXPECT_EQ(rtl::GetMem(1), nullptr);
	void *d = rtl::GetMem(1);
	EXPECT_NE(d, nullptr);
	rtl::FreeMem(a, 1);
	rtl::FreeMem(b, 1);
	rtl::FreeMem(d, 1);

	setenv("KORVEL_HEAP_REFUSE", "all", 1);
	rtl::ResetHeapForTests();
	rtl::SetHeapErrorHandler(YieldNothing);
	EXPECT_EQ(rtl::GetMem(1), nullptr);
	EXPECT_EQ(rtl::GetMem(1), nullptr);
	// The environment outlives the test, so it is cleared and the heap reset once more; otherwise
	// requests of later tests could be refused.
	unsetenv("KORVEL_HEAP_REFUSE");
	rtl::ResetHeapForTests();
}

TEST_F(RtlTest, ReleaseWithAWrongSizeIsCaught)
{
	// A block of 16 released as 8 ends the program with 204, which is why this runs in a child.
	const Ended e = RunToEnd([] {
		void *p = rtl::GetMem(16);
		rtl::FreeMem(p, 8);
	});
	EXPECT_EQ(e.exit_code, 204);
}

TEST_F(RtlTest, ParametersSplitAtBlanksOnly)
{
	const std::string saved_tail = platform::CommandTail();
	const std::string saved_path = platform::ProgramPath();
	platform::SetProgramPath("C:\\FIDO\\KORVEL.EXE");
	struct Case {
		std::string tail;
		std::vector<std::string> words;
	};
	// Blanks here include the tab and the control character 1, and runs of them make no empty
	// words. Quotes are ordinary characters, so "a b" gives two words. A word of 300 characters is
	// cut to the 255 a String255 can hold.
	const Case cases[] = {
	    {"", {}},
	    {"nodediff.341 nodelist.334", {"nodediff.341", "nodelist.334"}},
	    {"  -auto\t\x01x  ", {"-auto", "x"}},
	    {"\"a b\" c", {"\"a", "b\"", "c"}},
	    {std::string(300, 'n'), {std::string(255, 'n')}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.tail);
		platform::SetCommandTail(c.tail);
		ASSERT_EQ(rtl::ParamCount(), static_cast<int>(c.words.size()));
		for (std::size_t i = 0; i < c.words.size(); ++i) {
			EXPECT_EQ(rtl::ParamStr(static_cast<int>(i) + 1).str(), c.words[i]);
		}
		// Asking past the last word gives an empty string, while index 0 is the program's path
		// whatever the tail holds.
		EXPECT_EQ(rtl::ParamStr(static_cast<int>(c.words.size()) + 1).str(), "");
		EXPECT_EQ(rtl::ParamStr(0).str(), "C:\\FIDO\\KORVEL.EXE");
	}
	platform::SetCommandTail(saved_tail);
	platform::SetProgramPath(saved_path);
}

} // namespace
