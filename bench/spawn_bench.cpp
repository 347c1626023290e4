// Child runs through SpawnProgram beside starting the same child directly with
// posix_spawn: a child that exits at once, run without swapping and swapped to each medium.
// The contenders take turns run by run, so that the load of a shared machine falls on all
// alike; each round gives every contender its median run and its ratio to the yardstick's,
// and the figures are the medians of those over the rounds.
// Usage: bench_spawn_bench [rounds] [runs per round]
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "platform/machine/settings.h"
#include "platform/rtl/rtl.h"
#include "platform/start/startup.h"
#include "spawn/env.h"
#include "spawn/spawn.h"
#include "spawn/swap_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

struct Contender {
	const char *name;
	std::function<bool()> run_once; // false when the run went wrong
	std::vector<double> round_ms;   // the median run of each round
	std::vector<double> ratios;     // to the yardstick's median of the same round
	std::vector<double> own_ms;     // the same, as a difference
};

bool DirectSpawn(const std::string &host_program)
{
	char *argv[] = {const_cast<char *>(host_program.c_str()), nullptr};
	pid_t pid = -1;
	if (::posix_spawn(&pid, host_program.c_str(), nullptr, nullptr, argv, environ) != 0) {
		return false;
	}
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A run through SpawnProgram with the machine set for one medium.
std::function<bool()> Korvel(bool ems, bool xms, uint16_t memory_needed, uint8_t medium)
{
	return [=] {
		machine::Settings().ems.present = ems;
		machine::Settings().xms.present = xms;
		const int16_t r = SpawnProgram("TRUE", "", 0x0207, memory_needed, true);
		return r == 0 && SwapInfo.SwapMedium == medium;
	};
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
	const int runs = argc > 2 ? std::atoi(argv[2]) : 40;

	char pattern[] = "/tmp/korvel-spawn-bench-XXXXXX";
	if (::mkdtemp(pattern) == nullptr) {
		std::perror("mkdtemp");
		return 1;
	}
	const std::string root = pattern;
	const std::string child = root + "/TRUE.EXE";
	std::filesystem::copy_file("/bin/true", child);
	platform::MapDrive('C', root);
	platform::SetCurrentFromHost(root);
	platform::SetEnvironment({"TMP=C:\\"});
	platform::ResetForTests();
	platform::SetCurrentFromHost(root);
	rtl::SetHeapErrorHandler([](std::size_t) { return true; });
	InitChildExecution();

	std::vector<Contender> contenders = {
	    {"posix_spawn (yardstick)", [&] { return DirectSpawn(child); }, {}, {}, {}},
	    {"SpawnProgram, no swapping", Korvel(true, true, 0, MediumNone), {}, {}, {}},
	    {"SpawnProgram, swapped to EMS", Korvel(true, true, 0xFFFF, MediumEms), {}, {}, {}},
	    {"SpawnProgram, swapped to XMS", Korvel(false, true, 0xFFFF, MediumXms), {}, {}, {}},
	    {"SpawnProgram, swapped to a file",
	     Korvel(false, false, 0xFFFF, MediumFile),
	     {},
	     {},
	     {}},
	};
	for (int round = 0; round < rounds; ++round) {
		std::vector<std::vector<double>> times(contenders.size());
		for (int i = 0; i < runs; ++i) {
			for (std::size_t k = 0; k < contenders.size(); ++k) {
				const auto start = std::chrono::steady_clock::now();
				if (!contenders[k].run_once()) {
					std::fprintf(stderr, "%s: a run failed\n",
					             contenders[k].name);
					return 1;
				}
				const std::chrono::duration<double, std::milli> took =
				    std::chrono::steady_clock::now() - start;
				times[k].push_back(took.count());
			}
		}
		const double yardstick = Median(times[0]);
		for (std::size_t k = 0; k < contenders.size(); ++k) {
			const double m = Median(times[k]);
			contenders[k].round_ms.push_back(m);
			contenders[k].ratios.push_back(m / yardstick);
			contenders[k].own_ms.push_back(m - yardstick);
		}
	}
	std::filesystem::remove_all(root);

	std::printf("%d rounds of %d runs each, in turns; medians over the rounds\n", rounds, runs);
	std::printf("%-34s %10s %8s %16s\n", "", "ms/run", "ratio", "own cost ms/run");
	for (const Contender &c : contenders) {
		std::printf("%-34s %10.3f %8.2f %16.3f\n", c.name, Median(c.round_ms),
		            Median(c.ratios), Median(c.own_ms));
	}
	return 0;
}
