#include "apply/whole_file.h"

#include "platform/rtl/rtl.h"

uint16_t ReadWholeFile(const String255 &name, BlockConsumer consumer, void *context)
{
	// An error left over from earlier work would otherwise be returned as this file's.
	rtl::TakeIoError();
	auto *buffer = static_cast<uint8_t *>(rtl::GetMem(CheckBufferSize));
	if (buffer == nullptr) {
		return 8;
	}
	rtl::File f;
	rtl::Assign(f, name.view());
	const uint8_t mode = rtl::FileOpenMode;
	rtl::FileOpenMode = 0x40; // read only, deny none: a check never needs to write
	rtl::Reset(f, 1);
	rtl::FileOpenMode = mode;
	uint16_t error = rtl::TakeIoError();
	if (error == 0) {
		for (;;) {
			uint32_t got = 0;
			rtl::BlockRead(f, buffer, static_cast<uint32_t>(CheckBufferSize), &got);
			error = rtl::TakeIoError();
			if (error != 0 || got == 0) {
				break;
			}
			consumer(context, buffer, got);
		}
		rtl::Close(f);
		const uint16_t close_error = rtl::TakeIoError();
		// A read error, being the first failure, wins over one from closing.
		error = error != 0 ? error : close_error;
	}
	rtl::FreeMem(buffer, CheckBufferSize);
	return error;
}

namespace
{

struct LineScan {
	uint32_t number = 1;
	uint32_t length = 0;   // of the line being read
	bool after_cr = false; // a line feed right here belongs to the line before
	bool ended = false;    // a Ctrl-Z, or a long line found
	bool found = false;
};

void ScanLines(void *context, const uint8_t *bytes, std::size_t count)
{
	auto &s = *static_cast<LineScan *>(context);
	for (std::size_t i = 0; i < count && !s.ended; ++i) {
		const uint8_t ch = bytes[i];
		const bool skipped = s.after_cr && ch == '\n';
		s.after_cr = false;
		if (skipped) {
			continue;
		}
		if (ch == 0x1A) {
			s.ended = true;
		} else if (ch == '\r') {
			s.found = s.length > MaxLineChars;
			s.ended = s.found;
			if (!s.found) {
				++s.number;
				s.length = 0;
				s.after_cr = true;
			}
		} else {
			++s.length;
		}
	}
}

} // namespace

bool FirstLongLine(const String255 &name, uint32_t &number, uint32_t &length)
{
	LineScan scan;
	if (ReadWholeFile(name, &ScanLines, &scan) != 0) {
		return false;
	}
	if (!scan.found && scan.length > MaxLineChars) {
		scan.found = true; // the last line, without its end
	}
	number = scan.number;
	length = scan.length;
	return scan.found;
}
