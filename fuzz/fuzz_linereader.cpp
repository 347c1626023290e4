// The run-time library's text files read by the line rules, through buffers of every size
// and into lines of every capacity, against a plain reference reader. Input: the buffer
// size (0: the file's own buffer), the line capacity (0: 255), a byte whose bits say
// before which reads the end-of-file test is made, then the file's contents.
#include "fuzz/support/reference.h"
#include "fuzz/support/scratch.h"
#include "platform/rtl.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 3) {
		return 0;
	}
	const std::size_t buffer_size = data[0];
	const std::size_t capacity = data[1] == 0 ? 255 : data[1];
	const uint8_t eof_tests = data[2];
	const std::string_view contents(reinterpret_cast<const char *>(data + 3), size - 3);

	const fuzzsupport::Session session;
	fuzzsupport::EmptyDrive('C');
	fuzzsupport::WriteHostFile('C', "LINES.TXT", contents);

	std::vector<uint8_t> buffer(buffer_size);
	rtl::TextFile file;
	rtl::Assign(file, "LINES.TXT");
	if (buffer_size != 0) {
		rtl::SetTextBuf(file, buffer.data(), buffer.size());
	}
	rtl::Reset(file);
	FUZZ_CHECK(rtl::PendingIoError() == 0, "the file opens");

	fuzzsupport::ReferenceText reference{contents};
	// Every read passes at least one character until the end, so one read more than the
	// file has characters reaches it; two more show that the end stays.
	for (std::size_t n = 0; n < contents.size() + 2; ++n) {
		if (eof_tests & (1u << (n % 8))) {
			FUZZ_CHECK(rtl::Eof(file) == reference.Eof(),
			           "end of file at read " + std::to_string(n));
		}
		uint8_t line[255];
		std::size_t length = 0;
		rtl::ReadLnInto(file, line, capacity, length);
		const std::string want = reference.ReadLn(capacity);
		FUZZ_CHECK(std::string_view(reinterpret_cast<const char *>(line), length) == want,
		           "line " + std::to_string(n) + " is \"" + want + "\"");
		FUZZ_CHECK(rtl::PendingIoError() == 0, "reading leaves no error");
	}
	FUZZ_CHECK(rtl::Eof(file) && reference.Eof(), "the file has ended");
	String255 after;
	rtl::ReadLn(file, after);
	FUZZ_CHECK(after.empty(), "a read past the end is an empty line");
	rtl::Close(file);
	FUZZ_CHECK(rtl::PendingIoError() == 0, "the file closes");
	return 0;
}
