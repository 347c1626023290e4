// The emulated expanded-memory manager (interrupt 67h, version 3.0 and later functions):
// found by the device name "EMMXXXX0" at offset 0Ah of the segment of vector 67h; 16 KB
// logical pages allocated to handles and mapped into the four physical pages of the page
// frame, where they really are in the emulated memory: mapping copies the page that was
// there back out and the new one in. Presence, status, version and size are settings
// (settings.h). Without a manager, vector 67h points at a bare IRET and every
// function answers its own function number as the status (AH unchanged).
#pragma once

#include <cstdint>

namespace ems
{

constexpr uint32_t PageBytes = 16384;
constexpr uint16_t PageParas = 1024;
constexpr uint8_t PhysicalPages = 4;
constexpr uint16_t UnmapPage = 0xFFFF; // logical page FFFFh for 44h unmaps
constexpr char DeviceName[] = "EMMXXXX0";
constexpr uint16_t DeviceNameOffset = 0x0A;

// The status answers (AH) of the manager.
enum class Status : uint8_t {
	Ok = 0x00,
	InternalError = 0x80,
	HardwareMalfunction = 0x81,
	Busy = 0x82,
	InvalidHandle = 0x83,
	UndefinedFunction = 0x84,
	NoMoreHandles = 0x85,
	MappingContextError = 0x86,
	MoreThanTotalPages = 0x87,
	MoreThanFreePages = 0x88,
	ZeroPages = 0x89,
	LogicalPageOutOfRange = 0x8A,
	PhysicalPageOutOfRange = 0x8B,
};

// 40h: the manager's status.
Status GetStatus();
// 41h: the page frame segment.
struct Frame {
	Status status = Status::Ok;
	uint16_t segment = 0;
};
Frame GetPageFrame();
// 42h: free and total pages.
struct PageCounts {
	Status status = Status::Ok;
	uint16_t free_pages = 0;
	uint16_t total_pages = 0;
};
PageCounts GetPageCounts();
// 43h: allocates pages to a new handle (0 pages: ZeroPages).
struct Allocation {
	Status status = Status::Ok;
	uint16_t handle = 0;
};
Allocation AllocatePages(uint16_t pages);
// 44h: maps a logical page of the handle into a physical page of the frame (UnmapPage
// unmaps it, keeping its contents in the page it came from).
Status MapPage(uint16_t handle, uint16_t logical_page, uint8_t physical_page);
// 45h: gives the handle's pages back; a page of it that is mapped is unmapped.
Status DeallocatePages(uint16_t handle);
// 46h: the version as two BCD digits (40h = 4.0).
struct VersionAnswer {
	Status status = Status::Ok;
	uint8_t version_bcd = 0;
};
VersionAnswer GetVersion();

// For tests: the number of handles that hold pages.
uint16_t OpenHandles();
// Forgets every handle and unmaps the frame (part of the machine's layout).
void Reset();

} // namespace ems
