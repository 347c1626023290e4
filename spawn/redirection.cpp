/*
 * Cuts redirections out of a command's parameter text and keeps their file names in heap blocks.
 * ParseRedirections removes one at a time from params and stores its name in the slot of its
 * stream. The slots must be null beforehand, and a failed parse keeps the names already stored, so
 * ReleaseRedirections is needed after failure too.
 */
#include "spawn/redirection.h"

#include "platform/rtl/rtl.h"
#include "spawn/env.h"

#include <cstring>

namespace
{

bool IsBlank(uint8_t c)
{
	return c == ' ' || c == '\t';
}

bool IsNameSeparator(uint8_t c)
{
	return NameSeparators.view().find(static_cast<char>(c)) != std::string_view::npos;
}

// A heap block holding the length byte, text and a terminating zero; null when the heap
// refuses the request.
RedirectionName RecordName(std::string_view text)
{
	auto *block = static_cast<uint8_t *>(rtl::GetMem(text.size() + 2));
	if (block == nullptr) {
		return nullptr;
	}
	block[0] = static_cast<uint8_t>(text.size());
	std::memcpy(block + 1, text.data(), text.size());
	block[text.size() + 1] = 0;
	return block;
}

void Release(RedirectionName &name)
{
	if (name != nullptr) {
		// The block's size is worked out from its length byte, which must therefore stay as
		// RecordName set it.
		rtl::FreeMem(name, std::size_t{name[0]} + 2);
		name = nullptr;
	}
}

} // namespace

bool ParseRedirections(String255 &params, int start, RedirectionName &stdin_name,
                       RedirectionName &stdout_name, RedirectionName &stderr_name)
{
	if (start < 1) {
		return false;
	}
	auto i = static_cast<std::size_t>(start);
	while (true) {
		const uint8_t op = params.At(i);
		if (op != '<' && op != '>') {
			return false;
		}
		const std::size_t pos = i;
		bool append = false;
		bool to_stderr = false;
		++i;
		if (op == '>') {
			// ">&" sends to the error stream and ">&>" appends to it.
			if (params.At(i) == '&') {
				to_stderr = true;
				++i;
			}
			if (params.At(i) == '>') {
				append = true;
				++i;
			}
		}
		while (i <= params.size() && IsBlank(params.At(i))) {
			++i;
		}
		const std::size_t name_start = i;
		while (i <= params.size() && !IsNameSeparator(params.At(i))) {
			++i;
		}
		const std::string name(params.view().substr(name_start - 1, i - name_start));

		// "A <IN B" becomes "A  B": the blanks around the redirection stay.
		String255 rest(params.view().substr(0, pos - 1));
		rest.Append(params.view().substr(i - 1));
		params = rest;

		if (name.empty()) {
			return false;
		}
		RedirectionName &slot =
		    op == '<' ? stdin_name : (to_stderr ? stderr_name : stdout_name);
		// A second redirection of the same stream is refused before its name takes a
		// block, so nothing is left outside the slots.
		if (slot != nullptr) {
			return false;
		}
		// Appending is kept as a leading ">": ">>LOG" is stored as ">LOG". A parsed name cannot
		// begin with one, since ">" ends names.
		slot = RecordName(append ? ">" + name : name);
		if (slot == nullptr) {
			return false;
		}

		// The removal shifted the text, so the search starts again from the front.
		const int next = FindFirstOf(params, "<>");
		if (next == 0) {
			return true;
		}
		i = static_cast<std::size_t>(next);
	}
}

String255 RedirectionText(const RedirectionName name)
{
	if (name == nullptr) {
		return String255();
	}
	return String255(std::string_view(reinterpret_cast<const char *>(name + 1), name[0]));
}

void ReleaseRedirections(RedirectionName &stdin_name, RedirectionName &stdout_name,
                         RedirectionName &stderr_name)
{
	Release(stdin_name);
	Release(stdout_name);
	Release(stderr_name);
}
