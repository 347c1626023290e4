// The emulated expanded-memory manager: handles with their 16 KB pages kept apart from
// conventional memory, and a page frame of four physical pages in the emulated memory
// into which pages are really copied when mapped and out of which they are copied back
// when another page takes their place.
#include "platform/machine/ems.h"

#include "platform/machine/internal.h"
#include "platform/machine/machine.h"

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace ems
{
namespace
{

using machine::Call;

constexpr uint16_t MaxHandles = 255;

struct Mapping {
	uint16_t handle = 0;
	uint16_t logical_page = 0;
};

std::map<uint16_t, std::vector<uint8_t>> handles; // handle -> its pages' bytes
// The bytes of the last handle freed, kept for the next allocation: every child run of a
// session allocates and frees about the same pages, which then need no fresh host memory.
std::vector<uint8_t> spare_bytes;
std::array<std::optional<Mapping>, PhysicalPages> frame;

const machine::EmsSettings &Config()
{
	return machine::Settings().ems;
}

// The manager answers only when the device name is where vector 67h (in the interrupt
// vector table at 0000:0000) points, as a program that checks the name first finds it.
bool Installed()
{
	const machine::FarPointer v = machine::PeekFar(0, 0x67 * 4);
	for (uint16_t i = 0; i < 8; ++i) {
		if (machine::Peek(v.segment, static_cast<uint16_t>(DeviceNameOffset + i)) !=
		    static_cast<uint8_t>(DeviceName[i])) {
			return false;
		}
	}
	return Config().present;
}

// The status of a call before it does anything: no manager (AH comes back as it went,
// the function number), a failure armed for it, or a manager that is not working.
std::optional<Status> Refused(uint8_t function, std::optional<Call> call)
{
	if (!Installed()) {
		return static_cast<Status>(function);
	}
	uint16_t code = 0;
	if (call && machine::internal::TakeFailure(*call, code)) {
		return static_cast<Status>(code);
	}
	if (Config().status != 0 && function != 0x40) {
		return static_cast<Status>(Config().status);
	}
	return std::nullopt;
}

uint8_t *FrameBytes(uint8_t physical_page)
{
	return machine::Memory() + machine::Linear(Config().frame_segment, 0) +
	       physical_page * PageBytes;
}

uint16_t AllocatedPages()
{
	std::size_t bytes = 0;
	for (const auto &[handle, pages] : handles) {
		bytes += pages.size();
	}
	return static_cast<uint16_t>(bytes / PageBytes);
}

// Copies a mapped page back to the handle it belongs to and empties the physical page.
void Unmap(uint8_t physical_page)
{
	std::optional<Mapping> &slot = frame[physical_page];
	if (slot) {
		auto it = handles.find(slot->handle);
		if (it != handles.end()) {
			std::memcpy(it->second.data() + slot->logical_page * PageBytes,
			            FrameBytes(physical_page), PageBytes);
		}
		slot.reset();
	}
}

} // namespace

Status GetStatus()
{
	if (const auto refused = Refused(0x40, Call::EmsStatus)) {
		return *refused;
	}
	return static_cast<Status>(Config().status);
}

Frame GetPageFrame()
{
	if (const auto refused = Refused(0x41, Call::EmsFrame)) {
		return Frame{*refused, 0};
	}
	return Frame{Status::Ok, Config().frame_segment};
}

PageCounts GetPageCounts()
{
	if (const auto refused = Refused(0x42, std::nullopt)) {
		return PageCounts{*refused, 0, 0};
	}
	const uint16_t total = Config().total_pages;
	const uint16_t used = AllocatedPages();
	return PageCounts{Status::Ok, static_cast<uint16_t>(used < total ? total - used : 0),
	                  total};
}

Allocation AllocatePages(uint16_t pages)
{
	if (const auto refused = Refused(0x43, Call::EmsAllocate)) {
		return Allocation{*refused, 0};
	}
	if (pages == 0) {
		return Allocation{Status::ZeroPages, 0};
	}
	const uint16_t total = Config().total_pages;
	if (pages > total) {
		return Allocation{Status::MoreThanTotalPages, 0};
	}
	if (pages > total - std::min(total, AllocatedPages())) {
		return Allocation{Status::MoreThanFreePages, 0};
	}
	// Handle 0 is the operating system's; programs get 1 and up.
	for (uint16_t handle = 1; handle <= MaxHandles; ++handle) {
		if (!handles.contains(handle)) {
			std::vector<uint8_t> &bytes = handles[handle];
			bytes.swap(spare_bytes);
			bytes.assign(static_cast<std::size_t>(pages) * PageBytes, 0);
			return Allocation{Status::Ok, handle};
		}
	}
	return Allocation{Status::NoMoreHandles, 0};
}

Status MapPage(uint16_t handle, uint16_t logical_page, uint8_t physical_page)
{
	if (const auto refused = Refused(0x44, Call::EmsMap)) {
		return *refused;
	}
	const auto it = handles.find(handle);
	if (it == handles.end()) {
		return Status::InvalidHandle;
	}
	if (physical_page >= PhysicalPages) {
		return Status::PhysicalPageOutOfRange;
	}
	if (logical_page != UnmapPage && logical_page >= it->second.size() / PageBytes) {
		return Status::LogicalPageOutOfRange;
	}
	Unmap(physical_page);
	if (logical_page != UnmapPage) {
		std::memcpy(FrameBytes(physical_page), it->second.data() + logical_page * PageBytes,
		            PageBytes);
		frame[physical_page] = Mapping{handle, logical_page};
	}
	return Status::Ok;
}

Status DeallocatePages(uint16_t handle)
{
	if (const auto refused = Refused(0x45, Call::EmsDeallocate)) {
		return *refused;
	}
	const auto it = handles.find(handle);
	if (it == handles.end()) {
		return Status::InvalidHandle;
	}
	for (std::optional<Mapping> &slot : frame) {
		if (slot && slot->handle == handle) {
			slot.reset(); // what the frame shows stays; the page is gone
		}
	}
	if (it->second.capacity() > spare_bytes.capacity()) {
		spare_bytes.swap(it->second);
	}
	handles.erase(it);
	return Status::Ok;
}

VersionAnswer GetVersion()
{
	if (const auto refused = Refused(0x46, Call::EmsVersion)) {
		return VersionAnswer{*refused, 0};
	}
	return VersionAnswer{Status::Ok, Config().version_bcd};
}

uint16_t OpenHandles()
{
	return static_cast<uint16_t>(handles.size());
}

void Reset()
{
	handles.clear();
	spare_bytes = {};
	frame.fill(std::nullopt);
}

} // namespace ems
