// The redirection parser over a child's parameter string. Input: the 1-based position of
// the first operator, which heap request to refuse (0: none), then the parameters (cut at
// 255 characters). What must hold: every block taken goes back when the slots are
// released, whatever the outcome; a parse that succeeds leaves no operator in the
// parameters and records only non-empty names; a parse only ever takes text out.
#include "fuzz/support/scratch.h"
#include "platform/rtl/rtl.h"
#include "spawn/env.h"
#include "spawn/redirection.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 2) {
		return 0;
	}
	const fuzzsupport::Session session;
	const int start = data[0];
	const uint8_t refuse = data[1];
	String255 params(std::string_view(reinterpret_cast<const char *>(data + 2), size - 2));
	const String255 given = params;

	const std::size_t heap_before = rtl::HeapInUse();
	if (refuse != 0) {
		rtl::HeapRefuseNth(refuse % 4);
	}
	RedirectionName slots[3] = {nullptr, nullptr, nullptr};
	const bool parsed = ParseRedirections(params, start, slots[0], slots[1], slots[2]);
	rtl::HeapRefuseNth(0);

	FUZZ_CHECK(params.size() <= given.size(), "the parse took text out, never put it in");
	if (parsed) {
		FUZZ_CHECK(FindFirstOf(params, "<>") == 0, "no operator is left: " + params.str());
		for (const RedirectionName slot : slots) {
			if (slot == nullptr) {
				continue;
			}
			const String255 name = RedirectionText(slot);
			FUZZ_CHECK(name.size() == slot[0] && slot[name.size() + 1] == 0,
			           "a name is a length byte, the text and a zero");
			const std::string_view text =
			    name.view().substr(name.view().starts_with('>'));
			FUZZ_CHECK(!text.empty(), "a recorded name is not empty");
		}
	}
	ReleaseRedirections(slots[0], slots[1], slots[2]);
	FUZZ_CHECK(slots[0] == nullptr && slots[1] == nullptr && slots[2] == nullptr,
	           "the slots are empty after the release");
	FUZZ_CHECK(rtl::HeapInUse() == heap_before,
	           std::to_string(rtl::HeapInUse() - heap_before) + " bytes were not given back");
	return 0;
}
