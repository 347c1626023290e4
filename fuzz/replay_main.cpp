// Runs a fuzz target once over every input file given, or every file of each directory
// given, in name order: the kept corpus and the fixed findings, in builds without
// libFuzzer. A property that does not hold aborts the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

int main(int argc, char **argv)
{
	namespace fs = std::filesystem;
	if (LLVMFuzzerInitialize != nullptr) {
		LLVMFuzzerInitialize(&argc, &argv);
	}
	std::vector<fs::path> inputs;
	for (int i = 1; i < argc; ++i) {
		const fs::path given(argv[i]);
		std::error_code ec;
		if (fs::is_directory(given, ec)) {
			std::vector<fs::path> files;
			for (const auto &entry : fs::directory_iterator(given)) {
				if (entry.is_regular_file()) {
					files.push_back(entry.path());
				}
			}
			std::sort(files.begin(), files.end());
			inputs.insert(inputs.end(), files.begin(), files.end());
		} else if (fs::exists(given, ec)) {
			inputs.push_back(given);
		}
	}
	for (const fs::path &input : inputs) {
		std::ifstream in(input, std::ios::binary);
		const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
		                              std::istreambuf_iterator<char>());
		std::fprintf(stderr, "%s\n", input.c_str());
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()),
		                       bytes.size());
	}
	std::printf("replayed %zu inputs\n", inputs.size());
	// No input at all means the kept inputs were not where they were looked for.
	return inputs.empty() ? 1 : 0;
}
