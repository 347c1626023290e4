// The report's layout of node lines from outside. Input: the old lines, a NUL byte, the
// new lines (CR LF or LF ended), dropped and added as one block of a net, then copied.
// Every report line must end in CR LF, hold no other control character and be at most 79
// characters long; each node the summary counts gets exactly one line that names its
// kind, so a large block lists them all. The wrapping of prose keeps the same limits.
#include "apply/report.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace
{

void Feed(ChangeSummary &s, char command, std::string_view lines)
{
	std::string whole;
	std::size_t from = 0;
	while (from < lines.size()) {
		std::size_t end = lines.find('\n', from);
		end = end == std::string_view::npos ? lines.size() : end;
		std::string_view line = lines.substr(from, end - from);
		if (!line.empty() && line.back() == '\r') {
			line.remove_suffix(1);
		}
		// The applier hands on lines of at most 255 characters, none holding a CR.
		line = line.substr(0, 255);
		const std::size_t cr = line.find('\r');
		whole.append(line.substr(0, cr)).append("\r\n");
		from = end + 1;
	}
	TakeCommandLines(s, command, reinterpret_cast<const uint8_t *>(whole.data()), whole.size());
}

void CheckLines(const std::string &report, uint64_t &kinds)
{
	std::size_t from = 0;
	while (from < report.size()) {
		const std::size_t end = report.find("\r\n", from);
		if (end == std::string::npos || end - from > ReportColumns) {
			std::abort();
		}
		for (std::size_t i = from; i < end; ++i) {
			const auto c = static_cast<uint8_t>(report[i]);
			if (c < 0x20 || c == 0x7F) {
				std::abort();
			}
		}
		const std::string_view line(report.data() + from, end - from);
		kinds += line.substr(0, 8) == "added   " || line.substr(0, 8) == "removed " ||
		                 line.substr(0, 8) == "changed "
		             ? 1u
		             : 0u;
		from = end + 2;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const std::string_view input(reinterpret_cast<const char *>(data), size);
	const std::size_t nul = input.find('\0');
	const std::string_view old_lines = input.substr(0, nul);
	const std::string_view new_lines =
	    nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
	static auto s = std::make_unique<ChangeSummary>();
	BeginChanges(*s);
	s->each = &GatherReportNode;
	ReportNodes.clear();
	Feed(*s, 'C', "Zone,2,Europe,x,x,x,0\nHost,24,Net,x,x,x,0\n");
	Feed(*s, 'D', old_lines);
	Feed(*s, 'A', new_lines);
	Feed(*s, 'C', new_lines);
	EndChanges(*s);
	uint64_t kinds = 0;
	CheckLines(ReportNodes, kinds);
	if (kinds != s->nodes_added + s->nodes_removed + s->nodes_changed) {
		std::abort();
	}
	std::string prose;
	AddReportWrapped(prose, input.substr(0, 600), 4);
	uint64_t ignored = 0;
	CheckLines(prose, ignored);
	return 0;
}
