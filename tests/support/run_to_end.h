// Runs a piece of a test in a forked child (for steps that end the program), with an
// optional cap on the size of the files it writes, and collects the child's standard
// output and exit code.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{

struct Ended {
	int exit_code = -1;
	std::string out;
};

// The body's result is the child's exit code, should it return at all.
inline Ended RunInChild(const std::function<int()> &body, long file_size_limit_bytes = -1)
{
	int fds[2];
	if (::pipe(fds) != 0) {
		ADD_FAILURE() << "pipe";
		return {};
	}
	std::fflush(stdout);
	const pid_t pid = ::fork();
	if (pid == 0) {
		::close(fds[0]);
		::dup2(fds[1], 1);
		::close(fds[1]);
		if (file_size_limit_bytes >= 0) {
			// A capped write then stores fewer bytes instead of ending the child.
			std::signal(SIGXFSZ, SIG_IGN);
			rlimit limit{};
			limit.rlim_cur = static_cast<rlim_t>(file_size_limit_bytes);
			limit.rlim_max = limit.rlim_cur;
			::setrlimit(RLIMIT_FSIZE, &limit);
		}
		const int code = body();
		std::fflush(stdout);
		std::_Exit(code);
	}
	::close(fds[1]);
	Ended e;
	char buf[512];
	ssize_t n;
	while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
		e.out.append(buf, static_cast<std::size_t>(n));
	}
	::close(fds[0]);
	int status = 0;
	::waitpid(pid, &status, 0);
	e.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return e;
}

// For a body that is meant to end the program: returning is exit code 99.
inline Ended RunToEnd(const std::function<void()> &body)
{
	return RunInChild(std::function<int()>([&] {
		body();
		return 99;
	}));
}

} // namespace testsupport
