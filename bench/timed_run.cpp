// Runs a command and prints its wall-clock time, user and system CPU time in seconds and
// its peak resident memory in KiB, from the kernel's own accounting (microseconds, unlike
// the 10 ms of time(1)): "<wall> <user> <sys> <maxrss_kb>". Its standard output and error
// go to /dev/null; the exit code is the command's.
// Usage: bench_timed_run <program> [arguments...]
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

double Seconds(const timeval &t)
{
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: %s program [arguments...]\n", argv[0]);
		return 2;
	}
	timespec start{};
	clock_gettime(CLOCK_MONOTONIC, &start);
	const pid_t pid = fork();
	if (pid == 0) {
		const int null_fd = open("/dev/null", O_WRONLY);
		dup2(null_fd, 1);
		dup2(null_fd, 2);
		execvp(argv[1], argv + 1);
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	wait4(pid, &status, 0, &usage);
	timespec end{};
	clock_gettime(CLOCK_MONOTONIC, &end);
	const double wall = static_cast<double>(end.tv_sec - start.tv_sec) +
	                    static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
	std::printf("%.6f %.6f %.6f %ld\n", wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime),
	            usage.ru_maxrss);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
