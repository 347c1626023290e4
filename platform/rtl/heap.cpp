// The platform heap: blocks from the host's allocator with an account of the bytes handed
// out, the program's allocation-failure policy, and the refusals tests ask for (in-process,
// or for a whole run through KORVEL_HEAP_REFUSE=all or =n, the n-th request of the run).
#include "platform/rtl/rtl.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace rtl
{
namespace
{

// Each block carries a header with its size and a mark, so that a release of a wrong
// pointer or with a wrong size is caught instead of corrupting the account. The blocks in
// use are chained from a global, so that blocks still held when the program ends are not
// mistaken for leaks.
struct alignas(std::max_align_t) BlockHeader {
	BlockHeader *prev;
	BlockHeader *next;
	std::size_t size_bytes;
	uint32_t mark;
};
BlockHeader *live_blocks = nullptr;
constexpr uint32_t live_mark = 0x4B48454Du;
constexpr uint16_t invalid_pointer_operation = 204;

HeapErrorFunc error_handler = nullptr;
bool refuse_all = false;
uint64_t requests = 0;  // requests made so far
uint64_t refuse_at = 0; // the request number to refuse, 0 none
std::size_t in_use_bytes = 0;
bool environment_read = false;

void ReadEnvironmentOnce()
{
	if (environment_read) {
		return;
	}
	environment_read = true;
	const char *value = std::getenv("KORVEL_HEAP_REFUSE");
	if (value == nullptr) {
		return;
	}
	const std::string_view text(value);
	if (text == "all") {
		refuse_all = true;
		return;
	}
	uint64_t n = 0;
	for (char c : text) {
		if (c < '0' || c > '9' || n > 1000000000u) {
			return;
		}
		n = n * 10 + static_cast<uint64_t>(c - '0');
	}
	refuse_at = n;
}

bool Refused()
{
	++requests;
	if (refuse_all) {
		return true;
	}
	if (refuse_at != 0 && requests == refuse_at) {
		refuse_at = 0;
		return true;
	}
	return false;
}

} // namespace

void *GetMem(std::size_t size_bytes)
{
	ReadEnvironmentOnce();
	void *raw = nullptr;
	if (!Refused() && size_bytes <= SIZE_MAX - sizeof(BlockHeader)) {
		raw = std::malloc(sizeof(BlockHeader) + size_bytes);
	}
	if (raw == nullptr) {
		if (error_handler != nullptr && error_handler(size_bytes)) {
			return nullptr;
		}
		RunError(dos::ToNumber(dos::Error::HeapOverflow));
	}
	auto *header = static_cast<BlockHeader *>(raw);
	header->size_bytes = size_bytes;
	header->mark = live_mark;
	header->prev = nullptr;
	header->next = live_blocks;
	if (live_blocks != nullptr) {
		live_blocks->prev = header;
	}
	live_blocks = header;
	in_use_bytes += size_bytes;
	return header + 1;
}

void FreeMem(void *block, std::size_t size_bytes)
{
	if (block == nullptr) {
		return;
	}
	auto *header = static_cast<BlockHeader *>(block) - 1;
	if (header->mark != live_mark || header->size_bytes != size_bytes) {
		RunError(invalid_pointer_operation);
	}
	header->mark = 0;
	if (header->prev != nullptr) {
		header->prev->next = header->next;
	} else {
		live_blocks = header->next;
	}
	if (header->next != nullptr) {
		header->next->prev = header->prev;
	}
	in_use_bytes -= size_bytes;
	std::free(header);
}

void SetHeapErrorHandler(HeapErrorFunc handler)
{
	error_handler = handler;
}

void HeapRefuseAll(bool refuse)
{
	ReadEnvironmentOnce();
	refuse_all = refuse;
}

void HeapRefuseNth(uint32_t n)
{
	ReadEnvironmentOnce();
	refuse_at = n == 0 ? 0 : requests + n;
}

std::size_t HeapInUse()
{
	return in_use_bytes;
}

void ResetHeapForTests()
{
	environment_read = false; // read KORVEL_HEAP_REFUSE again at the next use
	error_handler = nullptr;
	refuse_all = false;
	refuse_at = 0;
	requests = 0;
}

} // namespace rtl
