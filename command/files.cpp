// The internal commands over files: DEL, COPY, REN and TYPE, with wildcards matched by the
// DOS directory search.
#include "command/shell.h"

#include <array>
#include <cstdio>

namespace
{

constexpr uint8_t NormalFiles = 0x00; // plain, read-only and archive files, as DEL sees
constexpr uint16_t StdOut = 1;
constexpr uint8_t CtrlZ = 0x1A;

bool IsDirectory(std::string_view path)
{
	const dos::Result<uint8_t> a = dos::GetAttributes(path);
	return a.ok() && (a.value & dos::attr::Directory) != 0;
}

// The files a name or pattern matches, as DOS paths; empty when none.
std::vector<std::string> Matches(std::string_view pattern, uint8_t mask)
{
	std::vector<std::string> found;
	const std::string dir(DirectoryPart(pattern));
	dos::SearchRecord record;
	for (dos::Error e = dos::FindFirst(pattern, mask, record); e == dos::Error::None;
	     e = dos::FindNext(record)) {
		if ((record.Attribute() & dos::attr::Directory) == 0) {
			found.push_back(dir + record.Name().str());
		}
	}
	return found;
}

// A name that is a directory stands for all of its files.
std::string FilesOf(std::string_view name)
{
	if (!HoldsWildcard(name) && IsDirectory(name)) {
		return JoinDos(name, "*.*");
	}
	return std::string(name);
}

bool IsSwitch(std::string_view word)
{
	return word.size() >= 2 && word[0] == '/';
}

// The words that are not switches, one to at_most of them, and the switches given; an
// unknown switch or a wrong count is reported.
bool Operands(std::string_view tail, std::string_view known, std::size_t at_most,
              std::vector<std::string> &out, std::string &switches)
{
	for (std::string &word : SplitWords(tail)) {
		if (!IsSwitch(word)) {
			out.push_back(std::move(word));
			continue;
		}
		const std::string upper = UpperAscii(word);
		if (upper.size() != 2 || known.find(upper[1]) == std::string_view::npos) {
			SayLine("Invalid switch - " + word);
			return false;
		}
		switches += upper[1];
	}
	if (out.empty() || out.size() > at_most) {
		SayLine(out.empty() ? "Required parameter missing" : "Too many parameters");
		return false;
	}
	return true;
}

bool AllFiles(std::string_view pattern)
{
	const std::string_view name = pattern.substr(DirectoryPart(pattern).size());
	return name == "*.*" || name == "*";
}

// "Y" answers yes; anything else, or no answer, no.
bool Confirmed(std::string_view question)
{
	Say(question);
	int answer = ReadKey();
	const bool yes = answer == 'Y' || answer == 'y';
	while (answer >= 0 && answer != '\n') {
		answer = ReadKey();
	}
	SayLine();
	return yes;
}

enum class AtCtrlZ : uint8_t { Copy, Stop };

// Moves the bytes of one handle to another until the end (or a Ctrl-Z); false, with the
// reason said, on a failed read or a short write (a full disk).
bool Transfer(uint16_t in, uint16_t out, AtCtrlZ ctrl_z)
{
	std::array<uint8_t, 8192> buffer{};
	while (true) {
		const dos::Result<uint32_t> got =
		    dos::Read(in, buffer.data(), static_cast<uint32_t>(buffer.size()));
		if (!got.ok()) {
			SayLine(ErrorText(got.error));
			return false;
		}
		uint32_t n = got.value;
		for (uint32_t i = 0; ctrl_z == AtCtrlZ::Stop && i < n; ++i) {
			if (buffer[i] == CtrlZ) {
				n = i;
			}
		}
		if (n == 0) {
			return true;
		}
		const dos::Result<uint32_t> put = dos::Write(out, buffer.data(), n);
		if (!put.ok() || put.value != n) {
			SayLine(put.ok() ? "Insufficient disk space" : ErrorText(put.error));
			return false;
		}
		if (n < got.value) {
			return true;
		}
	}
}

// Copies one file, never onto itself; a destination left short by a full disk goes.
bool CopyFile(const std::string &source, const std::string &dest)
{
	if (dos::SameFile(source, dest)) {
		SayLine("File cannot be copied onto itself");
		return false;
	}
	const dos::Result<uint16_t> in = dos::Open(source, dos::open_mode::Read);
	if (!in.ok()) {
		SayLine(ErrorText(in.error));
		return false;
	}
	// New names are upper case, as DOS makes them.
	const dos::Result<uint16_t> out = dos::Create(UpperAscii(dest), 0);
	if (!out.ok()) {
		(void)dos::Close(in.value);
		SayLine(out.error == dos::Error::AccessDenied ? "Access denied"
		                                              : "File creation error");
		return false;
	}
	bool ok = Transfer(in.value, out.value, AtCtrlZ::Copy);
	// The copy keeps the source's date and time, as DOS's COPY does.
	const dos::Result<uint32_t> stamp = dos::GetFileTime(in.value);
	if (ok && stamp.ok()) {
		(void)dos::SetFileTime(out.value, stamp.value);
	}
	(void)dos::Close(in.value);
	if (dos::Close(out.value) != dos::Error::None) {
		ok = false;
	}
	if (!ok) {
		(void)dos::Delete(dest);
	}
	return ok;
}

void SayCopied(int count)
{
	char line[40];
	std::snprintf(line, sizeof line, "%9d file(s) copied", count);
	SayLine(line);
}

} // namespace

bool InternalDel(std::string_view tail)
{
	std::vector<std::string> names;
	std::string switches;
	if (!Operands(tail, "PQ", 1, names, switches)) {
		return false;
	}
	const std::string pattern = FilesOf(names.front());
	if (AllFiles(pattern) && switches.find('Q') == std::string::npos &&
	    !Confirmed("All files in directory will be deleted!\r\nAre you sure (Y/N)?")) {
		return false;
	}
	const std::vector<std::string> files = Matches(pattern, NormalFiles);
	if (files.empty()) {
		SayLine("File not found");
		return false;
	}
	bool ok = true;
	for (const std::string &file : files) {
		const dos::Error e = dos::Delete(file);
		if (e != dos::Error::None) {
			SayLine(std::string(ErrorText(e)) + " - " + file);
			ok = false;
		}
	}
	return ok;
}

bool InternalCopy(std::string_view tail)
{
	if (tail.find('+') != std::string_view::npos) {
		SayLine("Combining files (a+b) is not supported");
		SayCopied(0);
		return false;
	}
	std::vector<std::string> names;
	std::string switches;
	if (!Operands(tail, "ABVY", 2, names, switches)) {
		return false;
	}
	const std::string pattern = FilesOf(names[0]);
	const std::string dest = names.size() > 1 ? names[1] : std::string();
	const std::vector<std::string> sources = Matches(pattern, NormalFiles);
	if (sources.empty()) {
		SayLine("File not found - " + names[0]);
		SayCopied(0);
		return false;
	}
	// The destination: a directory (none given is the current one), a pattern applied
	// to each name, or one file.
	const bool to_dir = dest.empty() || dest.back() == '\\' || dest.back() == ':' ||
	                    (!HoldsWildcard(dest) && IsDirectory(dest));
	const std::string dest_dir(to_dir ? dest : std::string(DirectoryPart(dest)));
	const std::string dest_name = to_dir ? "*.*" : dest.substr(dest_dir.size());
	if (!HoldsWildcard(dest_name) && sources.size() > 1) {
		SayLine("Combining files into one is not supported");
		SayCopied(0);
		return false;
	}
	const bool show_names = HoldsWildcard(pattern);
	int copied = 0;
	bool ok = true;
	for (const std::string &source : sources) {
		const std::string name = source.substr(DirectoryPart(source).size());
		if (show_names) {
			SayLine(source);
		}
		if (!CopyFile(source, JoinDos(dest_dir, MapNamePattern(dest_name, name)))) {
			ok = false;
			break;
		}
		++copied;
	}
	SayCopied(copied);
	return ok;
}

bool InternalRen(std::string_view tail)
{
	const std::vector<std::string> names = SplitWords(tail);
	if (names.size() < 2) {
		SayLine(names.empty() ? "Required parameter missing"
		                      : "Invalid number of parameters");
		return false;
	}
	if (names.size() > 2) {
		SayLine("Too many parameters");
		return false;
	}
	if (!DirectoryPart(names[1]).empty()) {
		SayLine("Invalid parameter");
		return false;
	}
	const std::vector<std::string> files = Matches(names[0], NormalFiles);
	if (files.empty()) {
		SayLine("Duplicate file name or file not found");
		return false;
	}
	bool ok = true;
	for (const std::string &file : files) {
		const std::string dir(DirectoryPart(file));
		const std::string name = file.substr(dir.size());
		const std::string new_name = UpperAscii(MapNamePattern(names[1], name));
		// A name DOS cannot hold would leave the file out of every directory search.
		if (!dos::IsValidShortName(new_name)) {
			SayLine("Invalid filename - " + new_name);
			return false;
		}
		if (dos::Rename(file, dir + new_name) != dos::Error::None) {
			ok = false;
		}
	}
	if (!ok) {
		SayLine("Duplicate file name or file not found");
	}
	return ok;
}

// TYPE writes a file to standard output up to its end or a Ctrl-Z.
bool InternalType(std::string_view tail)
{
	std::vector<std::string> names;
	std::string switches;
	if (!Operands(tail, "", 1, names, switches)) {
		return false;
	}
	if (HoldsWildcard(names[0])) {
		SayLine("Invalid filename or file not found");
		return false;
	}
	const dos::Result<uint16_t> in = dos::Open(names[0], dos::open_mode::Read);
	if (!in.ok()) {
		SayLine(in.error == dos::Error::FileNotFound ? "File not found - " + names[0]
		                                             : std::string(ErrorText(in.error)));
		return false;
	}
	const bool ok = Transfer(in.value, StdOut, AtCtrlZ::Stop);
	(void)dos::Close(in.value);
	return ok;
}
