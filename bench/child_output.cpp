// A child's output passed through the program beside the child writing it itself: a child
// that writes CHILD_OUTPUT_MB (default 256) MiB of lines to its standard output, the
// program's, which is the null device. The two take turns run by run; the figures are the
// medians of the wall times, of their ratio, and the program's peak memory afterwards.
// Usage: bench_child_output [runs]
#include "platform/host/child_output.h"
#include "platform/host/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

double RunOnce(const platform::HostRun &run, bool through)
{
	platform::KeepChildOutput(through);
	const auto start = std::chrono::steady_clock::now();
	const platform::HostOutcome o = platform::RunHostProgram(run);
	const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
	platform::KeepChildOutput(false);
	if (o.how != platform::HostEnd::Exited || o.code != 0) {
		std::fprintf(stderr, "the child failed\n");
		std::exit(1);
	}
	return took.count();
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
	const char *mb_setting = std::getenv("CHILD_OUTPUT_MB");
	const long mb = mb_setting != nullptr ? std::atol(mb_setting) : 256;
	platform::HostRun run;
	run.program = "/bin/sh";
	run.arguments = {"-c", "yes 'a line of a compiler that talks a lot' | head -c " +
	                           std::to_string(mb * 1048576)};
	run.environment = {"PATH=/usr/bin:/bin"};
	const int null_fd = ::open("/dev/null", O_WRONLY);
	const int saved = ::dup(1);
	::dup2(null_fd, 1);
	std::vector<double> direct, through, ratios;
	for (int i = 0; i < runs; ++i) {
		direct.push_back(RunOnce(run, false));
		through.push_back(RunOnce(run, true));
		ratios.push_back(through.back() / direct.back());
	}
	::dup2(saved, 1);
	rusage usage{};
	::getrusage(RUSAGE_SELF, &usage);
	std::printf("%ld MiB, %d runs: direct %.3f s, passed through %.3f s, ratio %.2f; "
	            "peak memory %ld KiB; %zu lines kept\n",
	            mb, runs, Median(direct), Median(through), Median(ratios), usage.ru_maxrss,
	            platform::KeptChildOutput().Lines().size());
	return 0;
}
