/*
 * Streams a file through one heap buffer, handing each block to the consumer before the next read
 * overwrites it.
 */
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
