// A host program for the child-run tests. It writes what it was given into
// probe-report.txt in its current directory (arguments, directory, what its standard
// descriptors are, which other descriptors are open, ignored and blocked signals,
// environment), then does what its first argument asks:
//   -exit N    end with exit code N
//   -cat       copy standard input to standard output
//   -print T   write T and a line end to standard output
//   -signal N  end by signal N
//   -wait      wait up to ten seconds for a signal to end it
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char **environ;

namespace
{

std::string LinkOf(const std::string &path)
{
	char buf[4096];
	const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
	return n < 0 ? "?" : std::string(buf, static_cast<std::size_t>(n));
}

std::string OpenDescriptors()
{
	std::string list;
	DIR *dir = ::opendir("/proc/self/fd");
	if (dir == nullptr) {
		return "?";
	}
	const int own = ::dirfd(dir);
	while (const dirent *e = ::readdir(dir)) {
		if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) {
			continue;
		}
		list += std::string(e->d_name) + " ";
	}
	::closedir(dir);
	return list;
}

std::string StatusLine(const char *key)
{
	FILE *f = std::fopen("/proc/self/status", "r");
	std::string value = "?";
	char line[512];
	while (f != nullptr && std::fgets(line, sizeof line, f)) {
		if (std::strncmp(line, key, std::strlen(key)) == 0) {
			value = line + std::strlen(key);
			while (!value.empty() && (value.back() == '\n' || value.front() == '\t')) {
				value.erase(value.back() == '\n' ? value.size() - 1 : 0, 1);
			}
		}
	}
	if (f != nullptr) {
		std::fclose(f);
	}
	return value;
}

} // namespace

int main(int argc, char **argv)
{
	std::string report;
	for (int i = 1; i < argc; ++i) {
		report += std::string("arg:") + argv[i] + "\n";
	}
	char cwd[4096];
	report += std::string("cwd:") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
	for (int fd = 0; fd < 3; ++fd) {
		report += "fd" + std::to_string(fd) + ":" +
		          LinkOf("/proc/self/fd/" + std::to_string(fd)) + "\n";
	}
	report += "open:" + OpenDescriptors() + "\n";
	report += "ignored:" + StatusLine("SigIgn:") + "\n";
	report += "blocked:" + StatusLine("SigBlk:") + "\n";
	for (char **e = environ; *e != nullptr; ++e) {
		report += std::string("env:") + *e + "\n";
	}
	const int out = ::open("probe-report.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (out >= 0) {
		(void)!::write(out, report.data(), report.size());
		::close(out);
	}

	const std::string action = argc > 1 ? argv[1] : "";
	if (action == "-exit" && argc > 2) {
		return std::atoi(argv[2]);
	}
	if (action == "-cat") {
		char buf[4096];
		ssize_t n;
		while ((n = ::read(0, buf, sizeof buf)) > 0) {
			(void)!::write(1, buf, static_cast<std::size_t>(n));
		}
	}
	if (action == "-print" && argc > 2) {
		std::printf("%s\n", argv[2]);
	}
	if (action == "-wait") {
		for (int i = 0; i < 100; ++i) {
			::usleep(100000);
		}
		return 0;
	}
	if (action == "-signal" && argc > 2) {
		std::fflush(stdout);
		std::raise(std::atoi(argv[2]));
	}
	return 0;
}
