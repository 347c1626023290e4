// Runs a piece of a test that ends the program in a forked child, and collects the child's
// standard output and exit code.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{

struct Ended {
	int exit_code = -1;
	std::string out;
};

inline Ended RunToEnd(const std::function<void()> &body)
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
		body();
		std::_Exit(99); // the body was meant to end the program
	}
	::close(fds[1]);
	Ended e;
	char buf[256];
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

} // namespace testsupport
