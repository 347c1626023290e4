// Test support: each test gets a fresh temporary directory mapped as drive C: and made the
// current directory, kept when the test fails; helpers to write and read host files there,
// and a runner for the built korvel program.
#pragma once

#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport
{

// Makes a fresh directory under the system's temporary directory.
std::string MakeTempDir(std::string_view tag);
// Removes a host tree (no links followed).
void RemoveHostTree(const std::string &path);

void WriteHostFile(const std::string &path, std::string_view bytes);
std::string ReadHostFile(const std::string &path); // empty when missing
bool HostExists(const std::string &path);
void MakeHostDir(const std::string &path);
// Sets the last-write time (local time).
void SetHostTime(const std::string &path, int year, int month, int day, int hour = 12,
                 int minute = 0, int second = 0);
// Sets the hidden/system bits as the DOS personality stores them.
void SetHostDosAttrib(const std::string &path, unsigned bits);
void SetHostReadOnly(const std::string &path, bool read_only);

// A fresh host directory for each test, kept when the test fails; end-to-end tests map it
// as the run's drive C:.
class ScratchDirTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Host path of a file below the directory ("FIDO/NODELIST.334").
	std::string Host(std::string_view relative) const;
	// Writes a file, making the directories above it.
	void Write(std::string_view relative, std::string_view bytes) const;
	std::string Read(std::string_view relative) const;
	bool Exists(std::string_view relative) const;
	// True once the process whose id the file holds has ended (a zombie counts as ended),
	// waiting up to a second for it; a file without a process id fails the test.
	bool ProcessGone(std::string_view pid_file) const;
	// The names in the directory, sorted and joined by blanks (to see that nothing, a
	// temporary file say, was left behind).
	std::string Names() const;

	std::string root_;
};

// The same directory, mapped as drive C: of this process and made its current directory.
class TempDriveTest : public ScratchDirTest
{
protected:
	void SetUp() override;
	void TearDown() override;
};

struct RunOptions {
	std::map<std::string, std::string> env; // added to (or replacing in) the environment
	std::vector<std::string> unset_env;     // removed from the environment
	std::string cwd_relative;               // start directory below the root
	long file_size_limit_bytes = -1;        // RLIMIT_FSIZE for the child, -1 none
	std::string program;                    // default: the built korvel
	std::string argv0;                      // default: the program's path
	std::string interrupt_on_err;           // send the interrupt signal once stderr has this
	int interrupt_signal = SIGINT;          // the signal sent then
	bool one_stream = false; // standard output goes where standard error goes (into err),
	                         // in the order written, as on a terminal
	bool journal_stream = false; // JOURNAL_STREAM names the standard error pipe, as systemd
	                             // names the journal's stream
};

struct RunResult {
	int exit_code = -1;
	std::string out;  // standard output
	std::string err;  // standard error (the console's plain lines)
	std::string dump; // the screen dump
};

// Runs korvel with C: mapped to root, in root (or below it), with a screen dump.
RunResult RunKorvel(const std::string &root, const std::vector<std::string> &args,
                    const RunOptions &options = {});

// The folder of real nodelist updates beside the checkout (or beside the folder of work
// trees that holds it); empty when there is none.
std::string RealNodelistData();

// The 25 text lines of a screen dump, trailing blanks removed.
std::vector<std::string> DumpLines(const std::string &dump);

} // namespace testsupport
