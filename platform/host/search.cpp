#include "platform/host/search.h"

#include "platform/base/ascii.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

bool IsExecutable(const std::string &path)
{
	struct stat st {
	};
	return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
	       ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindHostExecutable(const std::string &host_dir, std::string_view name,
                               Spellings spellings)
{
	if (name.empty() || name.find('/') != std::string_view::npos || name == "." ||
	    name == "..") {
		return {};
	}
	const std::string prefix =
	    host_dir.empty() || host_dir.back() == '/' ? host_dir : host_dir + "/";
	const std::string exact = prefix + std::string(name);
	if (IsExecutable(exact)) {
		return exact;
	}
	// Host programs are nearly always named in lower case: tried by name before the
	// directory (/usr/bin holds thousands of entries) is read through.
	std::string lower(name);
	for (char &c : lower) {
		c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
	}
	if (lower != name && IsExecutable(prefix + lower)) {
		return prefix + lower;
	}
	if (spellings == Spellings::GivenOrLower) {
		return {};
	}
	std::unique_ptr<DIR, int (*)(DIR *)> d(::opendir(host_dir.c_str()), &::closedir);
	if (!d) {
		return {};
	}
	while (const dirent *e = ::readdir(d.get())) {
		if (EqualNoCase(e->d_name, name)) {
			const std::string candidate = prefix + e->d_name;
			if (IsExecutable(candidate)) {
				return candidate;
			}
		}
	}
	return {};
}

void EndBySignal(int signal_number)
{
	std::signal(signal_number, SIG_DFL);
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, signal_number);
	::sigprocmask(SIG_UNBLOCK, &set, nullptr);
	::raise(signal_number);
	std::_Exit(128 + signal_number); // a signal that does not end a process by default
}

} // namespace platform
