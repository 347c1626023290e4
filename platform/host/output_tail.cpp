// The ring of a child's last output lines.
#include "platform/host/output_tail.h"

#include <algorithm>
#include <cstring>

namespace platform
{

namespace
{

// Room for a cut line's characters of up to four bytes each.
constexpr std::size_t MaxLineBytes = OutputTail::MaxLineChars * 4;

bool IsContinuation(unsigned char c)
{
	return (c & 0xC0) == 0x80;
}

} // namespace

void OutputTail::EndLine()
{
	ring_[next_] = current_;
	next_ = (next_ + 1) % MaxLines;
	if (kept_ < MaxLines) {
		++kept_;
	}
	++finished_;
	current_.clear();
	current_chars_ = 0;
	in_sequence_ = false;
}

void OutputTail::Feed(std::string_view bytes)
{
	// Lines that later ones in the same bytes push out of the ring are only counted: a
	// child that writes megabytes costs a count of its line feeds, and the last lines.
	std::size_t last_start = bytes.size();
	std::size_t later = 0;
	while (later <= MaxLines && last_start > 0) {
		const void *lf = ::memrchr(bytes.data(), '\n', last_start);
		if (lf == nullptr) {
			break;
		}
		last_start = static_cast<std::size_t>(static_cast<const char *>(lf) - bytes.data());
		++later;
	}
	if (later > MaxLines) {
		const std::string_view skipped = bytes.substr(0, last_start + 1);
		finished_ += static_cast<uint64_t>(std::count(skipped.begin(), skipped.end(), '\n'));
		current_.clear();
		current_chars_ = 0;
		after_cr_ = false;
		in_sequence_ = false;
		bytes.remove_prefix(last_start + 1);
	}
	for (const char ch : bytes) {
		const auto c = static_cast<unsigned char>(ch);
		if (after_cr_) {
			after_cr_ = false;
			if (c == '\n') {
				EndLine();
				continue;
			}
			current_.clear();
			current_chars_ = 0;
			in_sequence_ = false;
		}
		if (c == '\n') {
			EndLine();
			continue;
		}
		if (c == '\r') {
			after_cr_ = true;
			continue;
		}
		// A UTF-8 sequence's continuation bytes go with its first byte; one that
		// continues nothing counts as a character of its own.
		if (IsContinuation(c) && in_sequence_) {
			if (current_.size() < MaxLineBytes) {
				current_ += ch;
			} else {
				in_sequence_ = false;
			}
			continue;
		}
		in_sequence_ = false;
		if (current_chars_ == MaxLineChars) {
			continue; // past the cut
		}
		++current_chars_;
		if (c < 0x20 || c == 0x7F || IsContinuation(c)) {
			current_ += '?';
		} else {
			current_ += ch;
			in_sequence_ = c >= 0xC0;
		}
	}
}

std::vector<std::string> OutputTail::Lines() const
{
	std::vector<std::string> lines;
	const bool unfinished = !current_.empty();
	std::size_t count = kept_;
	if (unfinished && count == MaxLines) {
		--count; // the oldest makes room for the unfinished one
	}
	for (std::size_t i = count; i > 0; --i) {
		lines.push_back(ring_[(next_ + MaxLines - i) % MaxLines]);
	}
	if (unfinished) {
		lines.push_back(current_);
	}
	return lines;
}

uint64_t OutputTail::LinesSeen() const
{
	return finished_ + (current_.empty() ? 0 : 1);
}

void OutputTail::Clear()
{
	*this = OutputTail();
}

} // namespace platform
