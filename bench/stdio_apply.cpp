// The yardstick of the applier benchmark: a plain nodediff applier over stdio buffers, as
// a C programmer would write it in an afternoon. It assumes well-formed CR LF input and
// checks nothing the benchmark does not need.
// Usage: bench_stdio_apply <nodediff> <nodelist> <new nodelist>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

char line[4096];

bool CopyLine(std::FILE *from, std::FILE *to)
{
	if (std::fgets(line, sizeof line, from) == nullptr) {
		return false;
	}
	return to == nullptr || std::fputs(line, to) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 4) {
		std::fprintf(stderr, "usage: %s nodediff nodelist output\n", argv[0]);
		return 2;
	}
	std::FILE *diff = std::fopen(argv[1], "rb");
	std::FILE *list = std::fopen(argv[2], "rb");
	std::FILE *out = std::fopen(argv[3], "wb");
	if (diff == nullptr || list == nullptr || out == nullptr) {
		std::perror("open");
		return 1;
	}
	while (std::fgets(line, sizeof line, diff) != nullptr) {
		const char command = line[0];
		if (command != 'A' && command != 'C' && command != 'D') {
			continue;
		}
		const long count = std::strtol(line + 1, nullptr, 10);
		for (long i = 0; i < count; ++i) {
			const bool ok = command == 'A'   ? CopyLine(diff, out)
			                : command == 'C' ? CopyLine(list, out)
			                                 : CopyLine(list, nullptr);
			if (!ok) {
				return 1;
			}
		}
	}
	return std::fclose(out) == 0 ? 0 : 1;
}
