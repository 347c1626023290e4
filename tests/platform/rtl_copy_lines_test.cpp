// CopyLines, the applier's way of moving runs of lines, must read exactly what ReadLn
// reads, line for line, whatever the buffer size and wherever the buffer's ends fall.
#include "platform/rtl/rtl.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

std::string sunk;

void Sink(const uint8_t *bytes, std::size_t count)
{
	sunk.append(reinterpret_cast<const char *>(bytes), count);
}

class CopyLinesTest : public testsupport::TempDriveTest
{
protected:
	// The lines ReadLn gives until the end-of-file test, each written with CR LF (a CR
	// always ends a line, so the CRs count the lines).
	std::string ByReadLn(std::size_t buffer_bytes)
	{
		rtl::TextFile f;
		std::vector<uint8_t> buffer(buffer_bytes);
		rtl::Assign(f, "IN.TXT");
		rtl::SetTextBuf(f, buffer.data(), buffer.size());
		rtl::Reset(f);
		std::string out;
		while (!rtl::Eof(f)) {
			String255 line;
			rtl::ReadLn(f, line);
			out += line.str() + "\r\n";
		}
		rtl::Close(f);
		return out;
	}
	// CopyLines in steps of the given counts until it stops short.
	std::string ByCopyLines(std::size_t buffer_bytes, uint32_t step, uint32_t &lines)
	{
		rtl::TextFile f;
		std::vector<uint8_t> buffer(buffer_bytes);
		rtl::Assign(f, "IN.TXT");
		rtl::SetTextBuf(f, buffer.data(), buffer.size());
		rtl::Reset(f);
		sunk.clear();
		lines = 0;
		for (;;) {
			const uint32_t got = rtl::CopyLines(f, step, &Sink);
			lines += got;
			if (got < step) {
				break;
			}
		}
		rtl::Close(f);
		return sunk;
	}
};

TEST_F(CopyLinesTest, GivesWhatReadLnGivesAtEveryBufferSize)
{
	const std::string long_line(300, 'L');
	const std::vector<std::pair<std::string, std::string>> inputs = {
	    {"plain lines", ",1,One\r\n,2,Two\r\n,3,Three\r\n"},
	    {"a last line without its end", ",1,One\r\n,2,Two"},
	    {"CR alone and LF alone", "a\rb\nc\r\r\nd\n\r\n"},
	    {"lines of 254 to 300 characters",
	     std::string(254, 'a') + "\r\n" + std::string(255, 'b') + "\r\n" +
	         std::string(256, 'c') + "\r\n" + long_line + "\r\nend\r\n"},
	    {"a Ctrl-Z in the middle", "one\r\ntwo\r\n\x1Athree\r\n"},
	    {"a Ctrl-Z inside a line", "one\r\ntw\x1Ao\r\n"},
	    {"a Ctrl-Z after a CR", "one\r\x1A\ntwo\r\n"},
	    {"NUL bytes", std::string("a\0b\r\n\0\r\n", 8)},
	    {"empty lines", "\r\n\r\n\r\nx\r\n"},
	    {"nothing", ""},
	};
	for (const auto &[what, bytes] : inputs) {
		Write("IN.TXT", bytes);
		for (const std::size_t buffer_bytes : {1ul, 2ul, 3ul, 7ul, 64ul, 257ul, 32000ul}) {
			for (const uint32_t step : {1u, 2u, 5u, 1000u}) {
				SCOPED_TRACE(what + ", buffer " + std::to_string(buffer_bytes) +
				             ", step " + std::to_string(step));
				const std::string want = ByReadLn(buffer_bytes);
				uint32_t lines = 0;
				EXPECT_EQ(ByCopyLines(buffer_bytes, step, lines), want);
				EXPECT_EQ(lines, static_cast<uint32_t>(
				                     std::count(want.begin(), want.end(), '\r')));
				EXPECT_EQ(rtl::PendingIoError(), 0);
			}
		}
	}
}

// Runs of many lines are scanned 64 bytes a step: carriage returns at every place of a
// step, lines of 254 to 257 characters, a CR alone or a LF alone among them, and a last
// line without its end, at buffer sizes that cut steps and lines anywhere.
TEST_F(CopyLinesTest, LongRunsGiveWhatReadLnGives)
{
	uint32_t x = 4242;
	const auto next = [&x](uint32_t below) {
		x = x * 1103515245 + 12345;
		return (x >> 8) % below;
	};
	for (int round = 0; round < 6; ++round) {
		std::string bytes;
		while (bytes.size() < 20000) {
			const uint32_t kind = next(40);
			const std::size_t length = kind == 0   ? 254 + next(4)
			                           : kind == 1 ? next(600)
			                                       : next(130);
			std::string line(length, static_cast<char>('a' + next(26)));
			if (round > 0 && kind == 2 && !line.empty()) {
				// A CR alone (odd rounds) or a LF alone inside the line.
				line[next(static_cast<uint32_t>(length))] =
				    round % 2 != 0 ? '\r' : '\n';
			}
			bytes += line + "\r\n";
		}
		bytes += "last";
		Write("IN.TXT", bytes);
		for (const std::size_t buffer_bytes : {100ul, 1000ul, 4097ul, 32000ul}) {
			for (const uint32_t step : {1u, 3u, 64u, 100000u}) {
				SCOPED_TRACE("round " + std::to_string(round) + ", buffer " +
				             std::to_string(buffer_bytes) + ", step " +
				             std::to_string(step));
				const std::string want = ByReadLn(buffer_bytes);
				uint32_t lines = 0;
				ASSERT_EQ(ByCopyLines(buffer_bytes, step, lines), want);
				EXPECT_EQ(lines, static_cast<uint32_t>(
				                     std::count(want.begin(), want.end(), '\r')));
			}
		}
	}
}

TEST_F(CopyLinesTest, ANullSinkDropsTheLinesAndAPendingErrorStopsAtOnce)
{
	Write("IN.TXT", "a\r\nb\r\nc\r\n");
	rtl::TextFile f;
	rtl::Assign(f, "IN.TXT");
	rtl::Reset(f);
	EXPECT_EQ(rtl::CopyLines(f, 2, nullptr), 2u);
	rtl::SetIoError(dos::Error::DiskWrite);
	EXPECT_EQ(rtl::CopyLines(f, 1, &Sink), 0u);
	EXPECT_EQ(rtl::TakeIoError(), 101);
	String255 line;
	rtl::ReadLn(f, line);
	EXPECT_EQ(line.str(), "c");
	rtl::Close(f);
	// A file not open for reading is error 103, as for ReadLn.
	EXPECT_EQ(rtl::CopyLines(f, 1, &Sink), 0u);
	EXPECT_EQ(rtl::TakeIoError(), 103);
}

} // namespace
