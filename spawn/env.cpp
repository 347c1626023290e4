#include "spawn/env.h"

#include "platform/base/ascii.h"
#include "platform/dos/program.h"
#include "spawn/path_search.h"

#include <string_view>

const String255 *const *EnvTable = nullptr;
int16_t EnvTableCount = 0;

String255 InterpreterPath;
String255 InterpreterOptions;

const ShortString<13> NameSeparators(";,=+/\"[]|<> \t");

namespace
{

constexpr std::size_t MaxOptionChars = 128;

bool IsBlank(uint8_t c)
{
	return c == ' ' || c == '\t';
}

// Drops leading spaces and tabs; a text of blanks only becomes empty.
void SkipLeadingBlanks(String255 &s)
{
	std::size_t first = 1;
	while (first <= s.size() && IsBlank(s.At(first))) {
		++first;
	}
	if (first > 1) {
		s = s.view().substr(first - 1);
	}
}

} // namespace

void InstallEnvTable(const String255 *const *entries, int16_t count)
{
	EnvTable = entries;
	EnvTableCount = entries ? count : int16_t{0};
}

void RemoveEnvTable()
{
	EnvTable = nullptr;
	EnvTableCount = 0;
}

int FindFirstOf(const String255 &s, const String255 &set)
{
	for (std::size_t i = 1; i <= s.size(); ++i) {
		if (set.view().find(static_cast<char>(s.At(i))) != std::string_view::npos) {
			return static_cast<int>(i);
		}
	}
	return 0;
}

bool EnvEntryMatches(const String255 &name, const String255 &entry)
{
	if (entry.size() <= name.size()) {
		return false;
	}
	for (std::size_t i = 1; i <= name.size(); ++i) {
		if (platform::UpperAscii(static_cast<char>(name.At(i))) !=
		    platform::UpperAscii(static_cast<char>(entry.At(i)))) {
			return false;
		}
	}
	return entry.At(name.size() + 1) == '=';
}

int FindEnvEntry(const String255 &name)
{
	if (EnvTable == nullptr) {
		return -1;
	}
	for (int i = 0; i < EnvTableCount; ++i) {
		const String255 *entry = EnvTable[i];
		if (entry != nullptr && EnvEntryMatches(name, *entry)) {
			return i;
		}
	}
	return -1;
}

String255 GetEnvValue(const String255 &name)
{
	if (EnvTable != nullptr) {
		const int index = FindEnvEntry(name);
		if (index < 0) {
			return String255();
		}
		const std::string_view entry = EnvTable[index]->view();
		return String255(entry.substr(entry.find('=') + 1));
	}

	// The process environment: the upper-cased name must equal the variable's name.
	std::string wanted(name.view());
	for (char &c : wanted) {
		c = platform::UpperAscii(c);
	}
	for (const std::string &entry : platform::Environment()) {
		const std::size_t eq = entry.find('=');
		if (eq != std::string::npos && std::string_view(entry).substr(0, eq) == wanted) {
			return String255(std::string_view(entry).substr(eq + 1));
		}
	}
	return String255();
}

namespace
{

// A COMSPEC value split into the interpreter's path and the options that follow it
// (empty, or ending in one space).
void SplitInterpreterSetting(const String255 &value, String255 &path, String255 &options)
{
	path = value;
	options = "";
	SkipLeadingBlanks(path);
	const int p = FindFirstOf(path, NameSeparators);
	if (p > 0) {
		const auto split = static_cast<std::size_t>(p);
		options = path.view().substr(split - 1, MaxOptionChars);
		path.SetLength(split - 1);
		SkipLeadingBlanks(options);
		if (!options.empty()) {
			options.Append(' ');
		}
	}
}

} // namespace

int FindInterpreterSetting(const String255 &value, String255 &path, String255 &options)
{
	SplitInterpreterSetting(value, path, options);
	if (const int r = path.empty() ? 0 : FindProgram(path); r >= 1) {
		return r;
	}
	// A host path, whose slashes the split took for the start of options.
	path = value;
	options = "";
	SkipLeadingBlanks(path);
	return path.empty() ? 0 : FindProgram(path);
}

void SelectInterpreter()
{
	if (!InterpreterPath.empty()) {
		return;
	}
	const int found =
	    FindInterpreterSetting(GetEnvValue("COMSPEC"), InterpreterPath, InterpreterOptions);
	if (found == 1 || found == 2) {
		return;
	}

	// COMSPEC absent, empty, not found, or not usable at all (a drive that is not
	// there, wildcards, no file name): try COMMAND.COM where DOS would look for it.
	InterpreterPath = "COMMAND.COM";
	InterpreterOptions = "";
	const int r = FindProgram(InterpreterPath);
	if (r != 1 && r != 2) {
		InterpreterPath = "";
	}
}

void InitChildExecution()
{
	RemoveEnvTable();
	InterpreterPath = "";
}
