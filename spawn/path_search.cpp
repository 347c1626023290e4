/*
 * Turns a program name into the full path of a file, letting DOS resolve the directory and report
 * what the name denotes. FindProgram runs AnalysePath on the name and, for a bare name, again on
 * the entries of PATH, with TryProgramExtensions supplying an extension where none was given.
 * AnalysePath surrounds Analyse with a critical-error handler that reports through CriticalFlag,
 * so the flag is cleared before the analysis and the earlier handler put back after it.
 * FindProgram's analyses share PathDrive, PathDir, PathBase and PathExt, so it copies base and
 * extension before it walks PATH.
 */
#include "spawn/path_search.h"

#include "platform/dos/dos.h"
#include "spawn/env.h"

#include <string>
#include <string_view>

ShortString<2> PathDrive;
ShortString<66> PathDir;
ShortString<8> PathBase;
ShortString<4> PathExt;

namespace
{

constexpr std::size_t MaxDirChars = 66;
constexpr std::size_t MaxBaseChars = 8;
constexpr std::size_t MaxExtChars = 4; // the dot and three characters
constexpr std::size_t MaxTrialChars = 81;
constexpr uint8_t AnalysisSearchMask = dos::attr::Hidden | dos::attr::System | dos::attr::Directory;

// Set by the analysis's own critical-error handler; a DOS call made while it is set
// counts as failed, and the analysis as a whole ends in PathCriticalError.
uint16_t CriticalFlag = 0;

dos::CriticalAction AnalysisCriticalHandler(dos::CriticalCode, uint8_t)
{
	// The flag stays set until the next AnalysePath, so each later Failed test of the same
	// analysis is true as well.
	CriticalFlag = 1;
	return dos::CriticalAction::Ignore;
}

bool Failed(dos::Error error)
{
	return error != dos::Error::None || CriticalFlag != 0;
}

bool IsSeparator(char c)
{
	return c == '\\' || c == '/';
}

bool IsWildcard(char c)
{
	return c == '?' || c == '*';
}

// A directory as DOS wants it for a change of directory or an attribute query: without
// its closing separator, except for a root of one separator alone.
std::string_view WithoutFinalSeparator(std::string_view dir)
{
	// "\WORK\" becomes "\WORK", while "\" stays as it is, since cutting it would leave no
	// directory at all.
	return dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
}

uint16_t AttributeFlags(uint8_t attributes)
{
	// Dropping the top bit keeps the flag word below 0x8000. A directory's attribute 0x10 becomes
	// 0x1000.
	return static_cast<uint16_t>((attributes & 0x7F) << 8);
}

// "\" + a directory as Get Current Directory gives it + "\", or "\" for a root.
std::string DirFromCurrent(const std::string &current)
{
	if (current.empty()) {
		return "\\";
	}
	std::string dir = "\\" + current;
	if (!IsSeparator(dir.back())) {
		dir += '\\';
	}
	return dir;
}

int Analyse(const String255 &input, uint16_t mode, ShortString<2> &drive_out,
            ShortString<66> &dir_out, ShortString<8> &base_out, ShortString<4> &ext_out,
            String255 &out)
{
	dir_out = "";
	base_out = "";
	ext_out = "";
	uint16_t flags = 0;

	std::string_view rest = input.view();
	while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
		rest.remove_prefix(1);
	}

	uint8_t letter = 0;
	if (rest.size() >= 2 && rest[1] == ':') {
		// Clearing bit 0x20 turns a small letter into its capital: "c" (0x63) becomes 0x43. A
		// digit such as "1" (0x31) becomes 0x11 and is refused.
		letter = static_cast<uint8_t>(static_cast<uint8_t>(rest[0]) & ~0x20);
		if (letter < 0x41 || letter > 0x5F) {
			return PathBadDriveLetter;
		}
		flags |= HasDrive;
		rest.remove_prefix(2);
	} else {
		letter = static_cast<uint8_t>('A' + dos::GetCurrentDrive());
	}
	const char drive[3] = {static_cast<char>(letter), ':', '\0'};
	drive_out = drive;

	// The five characters after Z pass the letter test but name no drive.
	const auto number = static_cast<uint8_t>(letter & 0x1F);
	if (number > 26) {
		return PathNoSuchDrive;
	}
	// Drives are numbered from 1 here, so "C" (0x43) gives 3.
	const dos::Result<std::string> current = dos::GetCurrentDirectory(number);
	if (Failed(current.error)) {
		return PathNoSuchDrive;
	}
	// Taken before any change of directory, as the way back.
	const std::string home = std::string(drive) + "\\" + current.value;
	std::string dir = DirFromCurrent(current.value);

	if (!rest.empty()) {
		const std::size_t last = rest.find_last_of("\\/");
		if (last != std::string_view::npos) {
			if (last + 1 > MaxDirChars) {
				return PathTooLong;
			}
			flags |= HasDirectory;
			// A directory in the name replaces the current one even when it is relative:
			// "SUB\X.EXE" leaves "SUB\" here until DOS makes it absolute below.
			dir = std::string(rest.substr(0, last + 1));
			rest.remove_prefix(last + 1);
		}

		// ".", ".." and further dots, each further dot one level up.
		if (!rest.empty() && rest[0] == '.' && (rest.size() == 1 || rest[1] == '.')) {
			const std::size_t dots = rest.find_first_not_of('.');
			// "..X" is refused, but ".BAT" does not come this way: it is read below as an
			// extension with an empty base name.
			if (dots != std::string_view::npos) {
				return PathBadName;
			}
			// "." gives ".\", ".." gives "..\" and "..." gives "..\..\".
			std::string up = rest.size() == 1 ? ".\\" : "..\\";
			for (std::size_t i = 2; i < rest.size(); ++i) {
				up += "..\\";
			}
			if (dir.size() + up.size() > MaxDirChars) {
				return PathTooLong;
			}
			flags |= HasDirectory;
			dir += up;
			rest = {};
		}

		const std::size_t dot = rest.find('.');
		// Without a dot the whole rest is the base name. Longer names are cut, not refused:
		// "LONGFILENAME" becomes "LONGFILE".
		const std::string_view base = rest.substr(0, dot).substr(0, MaxBaseChars);
		for (char c : base) {
			flags |= HasBaseName;
			if (IsWildcard(c)) {
				flags |= HasWildcard;
			}
		}
		base_out = base;
		if (dot != std::string_view::npos) {
			// A closing dot alone counts as an extension, so for "RUN." FindProgram does not try
			// .COM, .EXE and .BAT.
			flags |= HasExtension;
			const std::string_view ext = rest.substr(dot, MaxExtChars);
			for (char c : ext) {
				if (IsWildcard(c)) {
					flags |= HasWildcard;
				}
			}
			ext_out = ext;
		}
	}
	if (dir.size() > MaxDirChars) {
		return PathTooLong; // a current directory deeper than DOS could hold
	}
	dir_out = dir;

	// Let DOS make the directory absolute and canonical, then go back.
	if (flags & HasDirectory) {
		const std::string target =
		    std::string(drive) + std::string(WithoutFinalSeparator(dir));
		bool ok = !Failed(dos::ChangeDirectory(target));
		if (ok) {
			const dos::Result<std::string> canonical = dos::GetCurrentDirectory(number);
			ok = !Failed(canonical.error);
			if (ok) {
				dir = DirFromCurrent(canonical.value);
			}
		}
		// Comes before the error return, so that a failed analysis goes back as well.
		dos::ChangeDirectory(home);
		if (!ok) {
			return PathBadDirectory;
		}
		if (dir.size() > MaxDirChars) {
			return PathTooLong;
		}
		dir_out = dir;
	}

	// A name with wildcards denotes no single entry, so it is returned without being looked up.
	if (!(flags & HasWildcard)) {
		if (!(flags & (HasBaseName | HasExtension))) {
			// The name is a directory. A root has no entry of its own to query, so the attribute
			// set here stands for it; for others DOS's answer replaces it.
			flags = static_cast<uint16_t>(flags | AttributeFlags(dos::attr::Directory));
			if (dir != "\\") {
				const dos::Result<uint8_t> attributes = dos::GetAttributes(
				    std::string(drive) + std::string(WithoutFinalSeparator(dir)));
				if (Failed(attributes.error)) {
					return PathBadDirectory;
				}
				flags = static_cast<uint16_t>((flags & ~AttributeBits) |
				                              AttributeFlags(attributes.value));
			}
		} else {
			dos::SearchRecord scratch;
			dos::SearchRecord *const saved_dta = dos::GetDta();
			// The search writes its record to the transfer address, which is put back before the
			// result is looked at, so that no return below can leave it on this local record.
			dos::SetDta(&scratch);
			const dos::Error found = dos::FindFirstDta(
			    std::string(drive) + dir + base_out.str() + ext_out.str(),
			    AnalysisSearchMask);
			dos::SetDta(saved_dta);
			// Finding nothing is no error: the path is still returned, only without FileFound.
			if (!Failed(found)) {
				const uint8_t attributes = scratch.Attribute();
				if (attributes & dos::attr::Directory) {
					// Under FilesOnly a directory stays in the base name without FileFound.
					// Otherwise it moves into the directory part: "\WORK\" and "TOOLS" become
					// "\WORK\TOOLS\" with an empty base.
					if (!(mode & FilesOnly)) {
						const std::string entry_dir =
						    dir + scratch.Name().str() + "\\";
						if (entry_dir.size() > MaxDirChars) {
							return PathTooLong;
						}
						dir = entry_dir;
						dir_out = dir;
						base_out = "";
						ext_out = "";
						flags = static_cast<uint16_t>(
						    flags &
						    ~(HasExtension | HasBaseName | AttributeBits));
						flags = static_cast<uint16_t>(
						    flags | HasDirectory |
						    AttributeFlags(attributes));
					}
				} else {
					flags = static_cast<uint16_t>((flags & ~AttributeBits) |
					                              FileFound |
					                              AttributeFlags(attributes));
				}
			}
		}
	}

	out = std::string(drive) + dir + base_out.str() + ext_out.str();
	return flags;
}

int KindFound(int kind, int flags)
{
	return (flags & FileFound) ? kind : 0;
}

} // namespace

int AnalysePath(const String255 &name, uint16_t mode, ShortString<2> &drive, ShortString<66> &dir,
                ShortString<8> &base, ShortString<4> &ext, String255 &out)
{
	const String255 input = name; // out may be the name itself
	const dos::CriticalHandler saved_handler = dos::GetCriticalHandler();
	CriticalFlag = 0;
	dos::SetCriticalHandler(AnalysisCriticalHandler);

	int result = Analyse(input, mode, drive, dir, base, ext, out);
	// Outranks Analyse's own result, because Failed makes a critical error look like a missing
	// drive or directory there, or like a file not found.
	if (CriticalFlag != 0) {
		result = PathCriticalError;
	}
	if (result < 0) {
		out = "";
	}
	dos::SetCriticalHandler(saved_handler);
	return result;
}

bool FileExists(const String255 &path)
{
	const dos::Result<uint8_t> attributes = dos::GetAttributes(path.view());
	return attributes.ok() && !(attributes.value & dos::attr::Directory);
}

int TryProgramExtensions(String255 &name)
{
	static constexpr struct {
		const char *ext;
		int kind;
	} trials[] = {{".COM", 1}, {".EXE", 1}, {".BAT", 2}};
	for (const auto &trial : trials) {
		// name changes only on a hit, so each trial adds its extension to the same text.
		const ShortString<MaxTrialChars> candidate = name + trial.ext;
		if (FileExists(candidate)) {
			name = candidate;
			return trial.kind;
		}
	}
	return 0;
}

int FindProgram(String255 &name)
{
	if (name.empty()) {
		return InterpreterPath.empty() ? NoInterpreter : 3;
	}
	// From here name is the full path in the current directory, or empty after an error. A bare
	// name found nowhere keeps that path although the result is 0.
	int f = AnalysePath(name, FilesOnly, PathDrive, PathDir, PathBase, PathExt, name);
	if (f < 0) {
		return f;
	}
	if ((f & HasWildcard) || !(f & HasBaseName)) {
		return PathBadName;
	}

	int kind = 0;
	if (f & HasExtension) {
		for (std::size_t i = 1; i <= PathExt.size(); ++i) {
			const uint8_t c = PathExt.At(i);
			if (c >= 'a' && c <= 'z') {
				PathExt.Set(i, static_cast<uint8_t>(c - 'a' + 'A'));
			}
		}
		// An extension other than .BAT, even .TXT, counts as a program; kind 0 means that none was
		// given.
		kind = PathExt == ".BAT" ? 2 : 1;
	}
	int found = kind != 0 ? KindFound(kind, f) : TryProgramExtensions(name);
	if (found != 0 || (f & (HasDrive | HasDirectory))) {
		return found;
	}

	// Only a bare name is looked for along PATH, in the order of its entries.
	const String255 file = PathBase + PathExt;
	const String255 path = GetEnvValue("PATH");
	const std::string_view entries = path.view();
	std::size_t pos = 0;
	while (found == 0 && pos < entries.size()) {
		std::size_t end = entries.find(';', pos);
		if (end == std::string_view::npos) {
			end = entries.size();
		}
		const std::string_view entry = entries.substr(pos, end - pos);
		// Moved on before the entry is examined, so that skipping an empty or failing one still
		// advances.
		pos = end + 1;
		if (entry.empty()) {
			continue;
		}
		String255 candidate(entry);
		if (!IsSeparator(entry.back())) {
			candidate.Append('\\');
		}
		candidate.Append(file);
		f = AnalysePath(candidate, FilesOnly, PathDrive, PathDir, PathBase, PathExt,
		                candidate);
		// A bad entry is passed over and its error dropped; if no later entry has the file, the
		// result is 0.
		if (f < 0) {
			continue;
		}
		found = kind != 0 ? KindFound(kind, f) : TryProgramExtensions(candidate);
		if (found != 0) {
			name = candidate;
		}
	}
	return found;
}
