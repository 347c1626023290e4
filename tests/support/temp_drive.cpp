/*
 * Gives each test a throwaway host directory and runs the built program in it as a child process.
 * The host helpers do the file work; the fixtures create the directory in SetUp, resolve relative
 * names against root_ and remove it in TearDown unless the test failed. RunKorvel builds the
 * child's environment before the fork, collects both output streams through pipes until they
 * close, then reaps the child and reads the screen dump from a directory of its own. That separate
 * directory keeps the dump out of what a test sees with Names.
 */
#include "tests/support/temp_drive.h"

#include "platform/dos/drives.h"
#include "platform/start/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char **environ;

namespace testsupport
{

namespace fs = std::filesystem;

std::string MakeTempDir(std::string_view tag)
{
	// An empty TMPDIR counts as unset, since it would otherwise put the directory at the root of
	// the file system.
	const char *base = std::getenv("TMPDIR");
	std::string pattern =
	    std::string(base && *base ? base : "/tmp") + "/korvel-" + std::string(tag) + "-XXXXXX";
	// mkdtemp overwrites the six X characters in place, so it needs a writable buffer with its own
	// terminating zero.
	std::vector<char> buf(pattern.begin(), pattern.end());
	buf.push_back('\0');
	if (!mkdtemp(buf.data())) {
		throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
	}
	return std::string(buf.data());
}

void RemoveHostTree(const std::string &path)
{
	// Errors go into ec and are dropped: a path that does not exist or cannot be emptied must not
	// throw out of a test's TearDown.
	std::error_code ec;
	// Read-only directories would stop the removal; give write access back first.
	for (auto it = fs::recursive_directory_iterator(
	         path, fs::directory_options::skip_permission_denied, ec);
	     !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
		// Links are left out because chmod follows them and would change a directory outside the
		// tree.
		if (it->is_directory(ec) && !it->is_symlink(ec)) {
			::chmod(it->path().c_str(), 0755);
		}
	}
	fs::remove_all(path, ec);
}

void WriteHostFile(const std::string &path, std::string_view bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	if (!out) {
		throw std::runtime_error("cannot write " + path);
	}
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		return {};
	}
	std::ostringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

bool HostExists(const std::string &path)
{
	// lstat looks at the entry itself, so a link whose target is missing still exists here.
	struct stat st {
	};
	return ::lstat(path.c_str(), &st) == 0;
}

void MakeHostDir(const std::string &path)
{
	std::error_code ec;
	fs::create_directories(path, ec);
	if (ec) {
		throw std::runtime_error("cannot make " + path);
	}
}

void SetHostTime(const std::string &path, int year, int month, int day, int hour, int minute,
                 int second)
{
	std::tm tm{};
	// struct tm counts years from 1900 and months from 0: November 1994 is stored as 94 and 10.
	tm.tm_year = year - 1900;
	tm.tm_mon = month - 1;
	tm.tm_mday = day;
	tm.tm_hour = hour;
	tm.tm_min = minute;
	tm.tm_sec = second;
	// A negative value lets mktime work out whether daylight saving time applies on that date; a
	// fixed 0 or 1 could shift the stored time by an hour.
	tm.tm_isdst = -1;
	const std::time_t t = std::mktime(&tm);
	struct timespec times[2];
	times[0].tv_sec = t;
	times[0].tv_nsec = 0;
	// Access time and write time are set alike, and a link gets the time itself rather than its
	// target.
	times[1] = times[0];
	if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
		throw std::runtime_error("cannot set the time of " + path);
	}
}

void SetHostDosAttrib(const std::string &path, unsigned bits)
{
	char text[8];
	// The attribute is text, not a raw byte: bits 0x06 are stored as the four characters "0x06",
	// without the terminating zero.
	std::snprintf(text, sizeof text, "0x%02X", bits & 0xFFu);
	if (::setxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) != 0) {
		throw std::runtime_error("cannot set user.DOSATTRIB on " + path);
	}
}

void SetHostReadOnly(const std::string &path, bool read_only)
{
	struct stat st {
	};
	if (::stat(path.c_str(), &st) != 0) {
		throw std::runtime_error("cannot stat " + path);
	}
	mode_t mode = st.st_mode & 07777;
	// Read-only clears the write bit of owner, group and others, and going back sets the owner's
	// alone: 0664 becomes 0444, then 0644.
	mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | 0200);
	::chmod(path.c_str(), mode);
}

void ScratchDirTest::SetUp()
{
	root_ = MakeTempDir("test");
}

void ScratchDirTest::TearDown()
{
	if (HasFailure()) {
		std::fprintf(stderr, "test directory kept: %s\n", root_.c_str());
	} else {
		RemoveHostTree(root_);
	}
}

void TempDriveTest::SetUp()
{
	// The directory has to exist before it can be mapped and made current, so the base class goes
	// first; TearDown undoes the steps in reverse.
	ScratchDirTest::SetUp();
	platform::ResetForTests();
	platform::MapDrive('C', root_);
	ASSERT_TRUE(platform::SetCurrentFromHost(root_));
}

void TempDriveTest::TearDown()
{
	platform::ResetForTests();
	ScratchDirTest::TearDown();
}

std::string ScratchDirTest::Host(std::string_view relative) const
{
	return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void ScratchDirTest::Write(std::string_view relative, std::string_view bytes) const
{
	const std::string path = Host(relative);
	MakeHostDir(fs::path(path).parent_path().string());
	WriteHostFile(path, bytes);
}

std::string ScratchDirTest::Read(std::string_view relative) const
{
	return ReadHostFile(Host(relative));
}

bool ScratchDirTest::Exists(std::string_view relative) const
{
	return HostExists(Host(relative));
}

bool ScratchDirTest::ProcessGone(std::string_view pid_file) const
{
	// A missing or empty file reads as "", which atoi turns into 0, so it lands in the failure
	// below instead of a wait on a bogus process.
	const int pid = std::atoi(Read(pid_file).c_str());
	if (pid <= 0) {
		ADD_FAILURE() << "no process id in " << pid_file;
		return false;
	}
	// 100 looks with 10 ms between them make up the second. The state letter in /proc/<pid>/stat
	// follows the command name's closing parenthesis, hence ") Z " for a zombie; an unreadable
	// file means the process is gone.
	for (int i = 0; i < 100; ++i) {
		std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
		std::string line;
		if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) {
			return true;
		}
		::usleep(10000);
	}
	return false;
}

std::string ScratchDirTest::Names() const
{
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(root_)) {
		names.push_back(e.path().filename().string());
	}
	// Directory iteration has no defined order, so sorting is what lets a test compare the result
	// with a fixed string.
	std::sort(names.begin(), names.end());
	std::string joined;
	for (const std::string &n : names) {
		joined += (joined.empty() ? "" : " ") + n;
	}
	return joined;
}

namespace
{

std::vector<std::string> ChildEnvironment(const std::string &root, const std::string &dump_path,
                                          const RunOptions &options)
{
	// Built in layers, where a later one wins: the caller's environment, the cleaning, the run's
	// own two settings, unset_env, then env. A name in both unset_env and env therefore ends up
	// set, and a test can replace even KORVEL_DRIVE_C.
	std::map<std::string, std::string> env;
	for (char **e = environ; *e; ++e) {
		std::string entry(*e);
		const auto eq = entry.find('=');
		if (eq == std::string::npos) {
			continue;
		}
		env[entry.substr(0, eq)] = entry.substr(eq + 1);
	}
	// A clean start: no drive mappings or settings of the caller leak into the run.
	for (auto it = env.begin(); it != env.end();) {
		if (it->first.rfind("KORVEL_", 0) == 0) {
			it = env.erase(it);
		} else {
			++it;
		}
	}
	env.erase("JOURNAL_STREAM"); // a journal the test runner writes to is not the run's
	env["KORVEL_DRIVE_C"] = root;
	env["KORVEL_SCREEN_DUMP"] = dump_path;
	for (const auto &name : options.unset_env) {
		env.erase(name);
	}
	for (const auto &[name, value] : options.env) {
		env[name] = value;
	}
	std::vector<std::string> out;
	for (const auto &[name, value] : env) {
		out.push_back(name + "=" + value);
	}
	return out;
}

} // namespace

RunResult RunKorvel(const std::string &root, const std::vector<std::string> &args,
                    const RunOptions &options)
{
	const std::string dump_dir = MakeTempDir("dump");
	const std::string dump_path = dump_dir + "/screen.txt";
	std::vector<std::string> env = ChildEnvironment(root, dump_path, options);
	const std::string program = options.program.empty() ? KORVEL_BINARY : options.program;
	const std::string cwd =
	    options.cwd_relative.empty() ? root : root + "/" + options.cwd_relative;

	int out_pipe[2];
	int err_pipe[2];
	if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
		throw std::runtime_error("pipe failed");
	}
	// The value is device:inode of the pipe that becomes the child's standard error, so it can
	// only be added once the pipe exists.
	if (options.journal_stream) {
		struct stat st {
		};
		::fstat(err_pipe[1], &st);
		env.push_back("JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
		              std::to_string(st.st_ino));
	}
	const pid_t pid = ::fork();
	if (pid < 0) {
		throw std::runtime_error("fork failed");
	}
	if (pid == 0) {
		::dup2(options.one_stream ? err_pipe[1] : out_pipe[1], 1);
		::dup2(err_pipe[1], 2);
		::close(out_pipe[0]);
		::close(out_pipe[1]);
		::close(err_pipe[0]);
		::close(err_pipe[1]);
		// Standard input is empty, so a program that reads it meets the end of file instead of
		// waiting on the terminal of the test run.
		const int null_fd = ::open("/dev/null", O_RDONLY);
		if (null_fd >= 0) {
			::dup2(null_fd, 0);
			::close(null_fd);
		}
		if (::chdir(cwd.c_str()) != 0) {
			// 126 tells a start directory that could not be entered from 127, a program that could
			// not be executed. _exit skips the exit handlers and stream buffers copied from the
			// test process.
			_exit(126);
		}
		if (options.file_size_limit_bytes >= 0) {
			struct rlimit lim {
			};
			lim.rlim_cur = static_cast<rlim_t>(options.file_size_limit_bytes);
			lim.rlim_max = lim.rlim_cur;
			::setrlimit(RLIMIT_FSIZE, &lim);
		}
		// The pointers refer to strings that stay alive until execve replaces the process; both
		// arrays must end in a null pointer.
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(options.argv0.empty() ? program.c_str()
		                                                        : options.argv0.c_str()));
		for (const auto &a : args) {
			argv.push_back(const_cast<char *>(a.c_str()));
		}
		argv.push_back(nullptr);
		std::vector<char *> envp;
		for (const auto &e : env) {
			envp.push_back(const_cast<char *>(e.c_str()));
		}
		envp.push_back(nullptr);
		::execve(program.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	::close(out_pipe[1]);
	::close(err_pipe[1]);

	RunResult result;
	struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
	std::string *sinks[2] = {&result.out, &result.err};
	int open_count = 2;
	bool interrupted = false;
	// Both pipes are polled together, because a child blocked on a full pipe would never finish if
	// the other were read to its end first. The loop lasts until each write end is closed,
	// including those inherited by processes the child started.
	while (open_count > 0) {
		// The whole text so far is searched, so a phrase split over two reads is still found; the
		// flag keeps the signal to one.
		if (!interrupted && !options.interrupt_on_err.empty() &&
		    result.err.find(options.interrupt_on_err) != std::string::npos) {
			::kill(pid, options.interrupt_signal);
			interrupted = true;
		}
		if (::poll(fds, 2, -1) < 0) {
			if (errno == EINTR) {
				continue;
			}
			break;
		}
		for (int i = 0; i < 2; ++i) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
				continue;
			}
			char buf[4096];
			const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				sinks[i]->append(buf, static_cast<std::size_t>(n));
			} else {
				::close(fds[i].fd);
				// poll skips negative descriptors, so a finished stream no longer wakes the loop.
				fds[i].fd = -1;
				--open_count;
			}
		}
	}
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (WIFEXITED(status)) {
		result.exit_code = WEXITSTATUS(status);
	} else if (WIFSIGNALED(status)) {
		// The shell's convention: a child ended by SIGINT (2) gives 130.
		result.exit_code = 128 + WTERMSIG(status);
	}
	// The dump must be read before its directory goes; a run that wrote none leaves it empty.
	result.dump = ReadHostFile(dump_path);
	RemoveHostTree(dump_dir);
	return result;
}

std::string RealNodelistData()
{
	for (const char *up : {"..", "../.."}) {
		const fs::path data =
		    fs::path(KORVEL_SOURCE_DIR) / up / "shared" / "data" / "nodelists";
		if (fs::is_directory(data)) {
			return data.string();
		}
	}
	return {};
}

std::vector<std::string> DumpLines(const std::string &dump)
{
	std::vector<std::string> lines;
	std::istringstream in(dump);
	std::string line;
	// Blank lines stay as empty strings so that an index is still the screen row; a shorter dump
	// gives fewer than 25 entries.
	while (lines.size() < 25 && std::getline(in, line)) {
		while (!line.empty() && line.back() == ' ') {
			line.pop_back();
		}
		lines.push_back(line);
	}
	return lines;
}

} // namespace testsupport
