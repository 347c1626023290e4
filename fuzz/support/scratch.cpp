/*
 * Gives the fuzz targets a throwaway directory tree whose subdirectories stand in for DOS drives,
 * and checks that nothing beside them changes. The tree is made once per process, at the first
 * request for a drive's root, and files in it last from one run to the next until EmptyDrive
 * removes them. A Session maps the drives afresh for a run and its destructor returns to the
 * fuzzer's own directory. A property that does not hold ends in Fail, which prints it and aborts.
 */
#include "fuzz/support/scratch.h"

#include "fileutil/copy.h"
#include "platform/crt/crt.h"
#include "platform/dos/drives.h"
#include "platform/dos/program.h"
#include "platform/rtl/rtl.h"
#include "platform/start/startup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fuzzsupport
{

namespace fs = std::filesystem;

namespace
{

constexpr std::string_view SentinelText = "nothing outside the drives may change\r\n";

struct Tree {
	std::string parent;
	std::string roots[3]; // C:, D:, E: (E: is never made)

	Tree()
	{
		const char *base = std::getenv("TMPDIR");
		std::string pattern =
		    std::string(base && *base ? base : "/tmp") + "/korvel-fuzz-XXXXXX";
		// mkdtemp overwrites the X's in place, so it needs a writable buffer with a closing NUL.
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back('\0');
		if (::mkdtemp(buf.data()) == nullptr) {
			throw std::runtime_error("cannot make the scratch directory");
		}
		parent = buf.data();
		for (int i = 0; i < 3; ++i) {
			roots[i] = parent + "/" + static_cast<char>('C' + i);
		}
		fs::create_directory(roots[0]);
		fs::create_directory(roots[1]);
		fs::create_directory(parent + "/OUTSIDE");
		std::ofstream(parent + "/OUTSIDE/KEEP.TXT", std::ios::binary) << SentinelText;
		// Runs on a normal exit only: after the abort in Fail the tree stays on disk.
		std::atexit([] {
			std::error_code ec;
			fs::remove_all(Instance().parent, ec);
		});
	}

	// Never destroyed, so that the removal at exit can still read the parent's name.
	static Tree &Instance()
	{
		static Tree *const tree = new Tree;
		return *tree;
	}
};

std::string HostPath(char letter, std::string_view relative)
{
	const std::string &root = DriveRoot(letter);
	return relative.empty() ? root : root + "/" + std::string(relative);
}

// The fuzzer's own current directory, taken before the first run changes it.
const std::string &FuzzerCwd()
{
	static const std::string cwd = [] {
		char buf[PATH_MAX];
		return std::string(::getcwd(buf, sizeof buf) ? buf : "/");
	}();
	return cwd;
}

// Failure is only printed, because this also runs in Session's destructor, where an exception
// would end the process.
void RestoreFuzzerCwd()
{
	if (::chdir(FuzzerCwd().c_str()) != 0) {
		std::perror("fuzz: cannot return to the start directory");
	}
}

} // namespace

void Fail(const char *condition, const char *file, int line, std::string_view detail)
{
	// Bytes the terminal would not show (a NUL would end the text) are shown as \xNN.
	std::string shown;
	for (const char c : detail) {
		const auto byte = static_cast<unsigned char>(c);
		if (byte >= 0x20 && byte < 0x7F) {
			shown += c;
		} else {
			char hex[8];
			std::snprintf(hex, sizeof hex, "\\x%02X", byte);
			shown += hex;
		}
	}
	std::fprintf(stderr, "\n*** property does not hold: %s\n    at %s:%d\n    %s\n", condition,
	             file, line, shown.c_str());
	std::fflush(stderr);
	// abort runs no destructors, so Session cannot do this; libFuzzer by default saves the failing
	// input relative to the current directory.
	RestoreFuzzerCwd();
	std::abort();
}

// Only 'C' to 'E' (index 0 to 2) are accepted; lower case throws too. The reference stays valid
// for the whole process, since the Tree is never destroyed.
const std::string &DriveRoot(char letter)
{
	const int index = letter - 'C';
	if (index < 0 || index > 2) {
		throw std::invalid_argument("no scratch drive " + std::string(1, letter));
	}
	return Tree::Instance().roots[index];
}

Session::Session()
{
	// Called for its side effect: the first call records the start directory, so it must come
	// before C: is made current.
	FuzzerCwd();
	platform::ResetForTests();
	// Every letter gets an empty mapping first, so that only the three scratch drives are given a
	// root below.
	for (char letter = 'A'; letter <= 'Z'; ++letter) {
		platform::MapDrive(letter, {});
	}
	platform::MapDrive('C', DriveRoot('C'));
	platform::MapDrive('D', DriveRoot('D'));
	platform::MapDrive('E', DriveRoot('E'));
	if (!platform::SetCurrentFromHost(DriveRoot('C'))) {
		throw std::runtime_error("the scratch drive C: cannot be made current");
	}
	crt::BindOutput([](std::string_view) {}, false, false);
	InitCopyUnit();
	platform::SetProgramPath("C:\\KORVEL.EXE");
}

Session::~Session()
{
	RestoreFuzzerCwd();
}

// Removes the entries but keeps the root itself. Owner permissions are added first, since a
// directory without them could not be emptied. For E:, which has no directory, the loop does
// nothing.
void EmptyDrive(char letter)
{
	std::error_code ec;
	for (const auto &entry : fs::directory_iterator(DriveRoot(letter), ec)) {
		fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
		fs::remove_all(entry.path(), ec);
	}
}

// Replaces an existing file. The directory must already exist, since ofstream does not create it
// and the failed open then throws.
void WriteHostFile(char letter, std::string_view relative, std::string_view bytes)
{
	std::ofstream out(HostPath(letter, relative), std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out) {
		throw std::runtime_error("cannot write " + std::string(relative));
	}
}

// A missing file reads as an empty string, just like an empty one.
std::string ReadHostFile(char letter, std::string_view relative)
{
	std::ifstream in(HostPath(letter, relative), std::ios::binary);
	std::ostringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

void MakeHostDir(char letter, std::string_view relative)
{
	std::error_code ec;
	fs::create_directories(HostPath(letter, relative), ec);
}

// Sorted because directory iteration has no fixed order; a missing directory gives an empty list.
std::vector<std::string> ListHostDir(char letter, std::string_view relative)
{
	std::vector<std::string> names;
	std::error_code ec;
	for (const auto &entry : fs::directory_iterator(HostPath(letter, relative), ec)) {
		names.push_back(entry.path().filename().string());
	}
	std::sort(names.begin(), names.end());
	return names;
}

void MakeSampleTree()
{
	// Emptying first also removes the RO.TXT of an earlier call, whose missing write permission
	// could make writing it again fail.
	EmptyDrive('C');
	EmptyDrive('D');
	for (const char *dir : {"FIDO/NL", "BIN", "long directory name"}) {
		MakeHostDir('C', dir);
	}
	std::string deep;
	// Turns the DOS path into a relative host path, starting at 1 to skip the leading backslash:
	// "\A\B" would become "A/B". At the last part find gives npos, which min clamps to the size,
	// so the loop ends.
	for (std::size_t at = 1; at < SampleDeepDir.size();) {
		const std::size_t next =
		    std::min(SampleDeepDir.find('\\', at), SampleDeepDir.size());
		if (!deep.empty()) {
			deep.push_back('/');
		}
		deep.append(SampleDeepDir.substr(at, next - at));
		at = next + 1;
	}
	MakeHostDir('C', deep);
	WriteHostFile('C', deep + "/DEEP.EXE", "MZ");
	// Mixed.Txt and MIXED.TXT differ only in case, so a case-sensitive host holds both.
	for (const char *file :
	     {"KORVEL.EXE", "FIDO/NODELIST.334", "FIDO/NL/NODELIST.341", "FIDO/UNZIP.EXE",
	      "BIN/ARC.COM", "BIN/RUN.BAT", "BIN/PKUNZIP.EXE", "long directory name/x.txt",
	      "nodelist.a12.txt", ".hidden", "Mixed.Txt", "MIXED.TXT", "RO.TXT"}) {
		WriteHostFile('C', file, "MZ");
	}
	// Must follow the writing of the file, which needs the permission removed here.
	fs::permissions(HostPath('C', "RO.TXT"), fs::perms::owner_write, fs::perm_options::remove);
	std::error_code ec;
	// The relative target is resolved from the link's own directory, so it leads to FIDO on the
	// same drive.
	fs::create_directory_symlink("FIDO", HostPath('C', "LINKDIR"), ec);
	MakeHostDir('D', "SUB");
	WriteHostFile('D', "NODEDIFF.341", "x");
	WriteHostFile('D', "SUB/FILE.TXT", "x");
}

bool OutsideUntouched()
{
	const Tree &tree = Tree::Instance();
	std::vector<std::string> names;
	std::error_code ec;
	for (const auto &entry : fs::directory_iterator(tree.parent, ec)) {
		names.push_back(entry.path().filename().string());
	}
	std::sort(names.begin(), names.end());
	// The match is exact: a stray file beside the drives, or a directory made for E:, fails it as
	// surely as a missing entry.
	if (names != std::vector<std::string>{"C", "D", "OUTSIDE"}) {
		return false;
	}
	std::vector<std::string> outside;
	for (const auto &entry : fs::directory_iterator(tree.parent + "/OUTSIDE", ec)) {
		outside.push_back(entry.path().filename().string());
	}
	std::ifstream in(tree.parent + "/OUTSIDE/KEEP.TXT", std::ios::binary);
	std::ostringstream ss;
	ss << in.rdbuf();
	return outside == std::vector<std::string>{"KEEP.TXT"} && ss.str() == SentinelText;
}

// Compares path components, not string prefixes: for the root "/t/C", "/t/C/x" gives "x" and is
// within, while "/t/CD" gives "../CD" and is not. The root itself gives "." and counts as within.
// The test is purely lexical, so symbolic links are not followed.
bool HostPathWithin(const std::string &host_path, const std::string &root)
{
	// A host call taking a C string stops at the first NUL, so only the part before it is judged.
	fs::path path(host_path.substr(0, host_path.find('\0')));
	if (path.is_relative()) {
		std::error_code ec;
		path = fs::current_path(ec) / path;
	}
	const fs::path inside =
	    path.lexically_normal().lexically_relative(fs::path(root).lexically_normal());
	return !inside.empty() && *inside.begin() != "..";
}

// Only the first separator splits: later ones stay in the second part. Without a separator the
// second part is empty, as it is when the separator comes last.
Split SplitAt(const uint8_t *data, std::size_t size, char separator)
{
	const std::string_view all(reinterpret_cast<const char *>(data), size);
	const std::size_t at = all.find(separator);
	if (at == std::string_view::npos) {
		return {all, {}};
	}
	return {all.substr(0, at), all.substr(at + 1)};
}

} // namespace fuzzsupport
