// The run-time library's text files read by the line rules, through buffers of every size,
// line by line into lines of every capacity and in runs of whole lines (CopyLines),
// against a plain reference reader. Input: the buffer size (0: the file's own buffer), the
// line capacity in the low seven bits (0: 255) with the top bit set for files whose lines
// may end at a line feed alone, a byte whose low four bits say before which steps the
// end-of-file test is made and whose high four bits which steps copy lines instead of
// reading one, then the file's contents.
#include "fuzz/support/reference.h"
#include "fuzz/support/scratch.h"
#include "platform/rtl/rtl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{

std::string copied; // what CopyLines handed on

void Collect(const uint8_t *bytes, std::size_t count)
{
	copied.append(reinterpret_cast<const char *>(bytes), count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 3) {
		return 0;
	}
	const std::size_t buffer_size = data[0];
	const std::size_t capacity = (data[1] & 0x7F) == 0 ? 255 : data[1] & 0x7F;
	const bool line_feed_ends_line = (data[1] & 0x80) != 0;
	const uint8_t steps = data[2];
	const std::string_view contents(reinterpret_cast<const char *>(data + 3), size - 3);

	const fuzzsupport::Session session;
	fuzzsupport::EmptyDrive('C');
	fuzzsupport::WriteHostFile('C', "LINES.TXT", contents);

	std::vector<uint8_t> buffer(buffer_size);
	rtl::TextFile file;
	rtl::Assign(file, "LINES.TXT");
	file.line_feed_ends_line = line_feed_ends_line;
	if (buffer_size != 0) {
		rtl::SetTextBuf(file, buffer.data(), buffer.size());
	}
	rtl::Reset(file);
	FUZZ_CHECK(rtl::PendingIoError() == 0, "the file opens");

	fuzzsupport::ReferenceText reference{contents};
	reference.line_feed_ends_line = line_feed_ends_line;
	// Before the end every step passes at least one character, so one step more than the
	// file has characters reaches the end; one more shows that the end stays.
	for (std::size_t n = 0; n < contents.size() + 2; ++n) {
		const std::string step = " at step " + std::to_string(n);
		if (steps & (1u << (n % 4))) {
			FUZZ_CHECK(rtl::Eof(file) == reference.Eof(), "end of file" + step);
		}
		if (steps & (0x10u << (n % 4))) {
			const auto count = static_cast<uint32_t>(1 + n % 3);
			std::string want;
			uint32_t lines = 0;
			for (; lines < count && !reference.Eof(); ++lines) {
				want += reference.ReadLn() + "\r\n";
			}
			copied.clear();
			const uint32_t done = rtl::CopyLines(file, count, Collect);
			FUZZ_CHECK(done == lines && copied == want,
			           std::to_string(done) + " lines copied" + step + ", not " +
			               std::to_string(lines) + ": \"" + want + "\"");
		} else {
			uint8_t line[255];
			std::size_t length = 0;
			rtl::ReadLnInto(file, line, capacity, length);
			const std::string want = reference.ReadLn(capacity);
			FUZZ_CHECK(std::string_view(reinterpret_cast<const char *>(line), length) ==
			               want,
			           "the line" + step + " is \"" + want + "\"");
		}
		FUZZ_CHECK(rtl::PendingIoError() == 0, "reading leaves no error" + step);
	}
	FUZZ_CHECK(rtl::Eof(file) && reference.Eof(), "the file has ended");
	String255 after;
	rtl::ReadLn(file, after);
	FUZZ_CHECK(after.empty(), "a read past the end is an empty line");
	rtl::Close(file);
	FUZZ_CHECK(rtl::PendingIoError() == 0, "the file closes");
	return 0;
}
