/*
 * Cuts command text into the pieces the interpreter acts on, working on strings alone. A command
 * line passes through CommandText, RunsNothing, SplitPipes and SplitCommand, the order in which
 * PlanLine calls them, while batch text is split by BatchLines and its % marks are replaced by
 * ExpandBatchLine. The functions keep no state between calls and share only constant tables. A
 * returned string_view is a slice of the caller's text, which must outlive it; std::string results
 * are copies.
 */
#include "command/line.h"

#include <algorithm>
#include <array>

namespace
{

struct InternalName {
	std::string_view name;
	Internal command;
};

// The order of entries is free: SplitCommand accepts a name only at the word's end or before a
// NameEnds character, so REN cannot claim RENAME.
constexpr std::array<InternalName, 23> InternalNames{{
    {"ECHO", Internal::Echo}, {"REM", Internal::Rem},     {"SET", Internal::Set},
    {"CD", Internal::Cd},     {"CHDIR", Internal::Cd},    {"MD", Internal::Md},
    {"MKDIR", Internal::Md},  {"RD", Internal::Rd},       {"RMDIR", Internal::Rd},
    {"DEL", Internal::Del},   {"ERASE", Internal::Del},   {"COPY", Internal::Copy},
    {"REN", Internal::Ren},   {"RENAME", Internal::Ren},  {"TYPE", Internal::Type},
    {"EXIT", Internal::Exit}, {"VER", Internal::Ver},     {"GOTO", Internal::Goto},
    {"IF", Internal::If},     {"CALL", Internal::Call},   {"SHIFT", Internal::Shift},
    {"FOR", Internal::For},   {"PAUSE", Internal::Pause},
}};

// Characters that may follow an internal name directly (ECHO., CD\, CD..).
constexpr std::string_view NameEnds = ".\\/+=;,";

bool IsLetter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool IsBlank(char c)
{
	return c == ' ' || c == '\t';
}

std::string_view TrimLeadingBlanks(std::string_view text)
{
	std::size_t i = 0;
	while (i < text.size() && IsBlank(text[i])) {
		++i;
	}
	return text.substr(i);
}

std::string_view TrimBlanks(std::string_view text)
{
	text = TrimLeadingBlanks(text);
	while (!text.empty() && IsBlank(text.back())) {
		text.remove_suffix(1);
	}
	return text;
}

Invocation ParseInvocation(std::string_view tail)
{
	Invocation inv;
	std::size_t i = 0;
	while (i < tail.size()) {
		while (i < tail.size() && IsBlank(tail[i])) {
			++i;
		}
		const std::size_t start = i;
		while (i < tail.size() && !IsBlank(tail[i])) {
			++i;
		}
		const std::string_view word = tail.substr(start, i - start);
		if (word.size() >= 2 && word[0] == '/' && platform::UpperAscii(word[1]) == 'C') {
			inv.has_command = true;
			// Cut from the tail rather than from the word, so later words and their spacing
			// survive: "/P /C COPY A  B" gives "COPY A  B".
			inv.command = std::string(TrimLeadingBlanks(tail.substr(start + 2)));
			return inv;
		}
	}
	return inv;
}

std::vector<std::string> SplitWords(std::string_view text)
{
	std::vector<std::string> words;
	std::size_t i = 0;
	while (i < text.size()) {
		while (i < text.size() && IsBlank(text[i])) {
			++i;
		}
		const std::size_t start = i;
		while (i < text.size() && !IsBlank(text[i])) {
			++i;
		}
		// Trailing blanks leave i equal to start; without this test they would add an empty word.
		if (i > start) {
			words.emplace_back(text.substr(start, i - start));
		}
	}
	return words;
}

std::string_view CommandText(std::string_view line)
{
	std::string_view text = TrimLeadingBlanks(line);
	if (!text.empty() && text.front() == '@') {
		text = TrimLeadingBlanks(text.substr(1));
	}
	return text;
}

bool RunsNothing(std::string_view text)
{
	// Expects text that CommandText has already stripped, because the label test looks only at the
	// first character.
	return text.empty() || text.front() == ':' || SplitCommand(text).internal == Internal::Rem;
}

std::vector<std::string> SplitPipes(std::string_view line)
{
	std::vector<std::string> segments;
	std::size_t start = 0;
	// Runs one step past the last character so that the final segment is stored too. The result
	// therefore has at least one entry, and "A||B" gives "A", "" and "B".
	for (std::size_t i = 0; i <= line.size(); ++i) {
		if (i == line.size() || line[i] == '|') {
			segments.emplace_back(line.substr(start, i - start));
			start = i + 1;
		}
	}
	return segments;
}

Command SplitCommand(std::string_view line)
{
	Command cmd;
	line = TrimLeadingBlanks(line);
	std::size_t end = 0;
	while (end < line.size() && !IsBlank(line[end])) {
		++end;
	}
	const std::string_view word = line.substr(0, end);
	cmd.name = std::string(word);
	cmd.tail = std::string(line.substr(end));
	if (word.size() == 2 && word[1] == ':' && IsLetter(word[0])) {
		cmd.internal = Internal::Drive;
		return cmd;
	}
	for (const InternalName &entry : InternalNames) {
		const std::size_t n = entry.name.size();
		if (word.size() < n || !EqualNoCase(word.substr(0, n), entry.name)) {
			continue;
		}
		if (word.size() == n || NameEnds.find(word[n]) != std::string_view::npos) {
			cmd.internal = entry.command;
			cmd.name = std::string(word.substr(0, n));
			// Taken from the line, not the word, so both the attached part and the later words are
			// kept: "CD..  X" gives the name "CD" and the tail "..  X".
			cmd.tail = std::string(line.substr(n));
			return cmd;
		}
	}
	return cmd;
}

std::string ExpandBatchLine(std::string_view line, const std::vector<std::string> &params,
                            const std::function<std::string(std::string_view)> &lookup)
{
	std::string out;
	std::size_t i = 0;
	while (i < line.size()) {
		const char c = line[i];
		if (c != '%' || i + 1 >= line.size()) {
			out += c;
			++i;
			continue;
		}
		const char next = line[i + 1];
		// Tested before the %NAME% case, so lookup is never asked for an empty name.
		if (next == '%') {
			out += '%';
			i += 2;
		} else if (next >= '0' && next <= '9') {
			const auto n = static_cast<std::size_t>(next - '0');
			if (n < params.size()) {
				out += params[n];
			}
			i += 2;
		} else {
			const std::size_t close = line.find('%', i + 1);
			if (close == std::string_view::npos) {
				out += c;
				++i;
				continue;
			}
			out += lookup(line.substr(i + 1, close - i - 1));
			i = close + 1;
		}
	}
	return out;
}

bool IsDosPathArgument(std::string_view arg)
{
	return (arg.size() >= 2 && arg[1] == ':' && IsLetter(arg[0])) ||
	       arg.find('\\') != std::string_view::npos;
}

std::string_view DirectoryPart(std::string_view path)
{
	const std::size_t cut = path.find_last_of("\\/:");
	// Keeping the separator lets a name be appended directly, and "C:A.TXT" yields "C:", which
	// still means the drive's current directory.
	return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

bool HoldsWildcard(std::string_view text)
{
	return text.find_first_of("*?") != std::string_view::npos;
}

namespace
{

// One half (base name or extension) of a rename pattern applied to a name's half.
std::string MapHalf(std::string_view pattern, std::string_view name)
{
	std::string out;
	for (std::size_t i = 0; i < pattern.size(); ++i) {
		// The star takes the name from the same index on and ends the half, so "X*" applied to
		// "NOTES" gives "XOTES" and pattern characters after the star are ignored.
		if (pattern[i] == '*') {
			if (i < name.size()) {
				out += name.substr(i);
			}
			break;
		}
		if (pattern[i] == '?') {
			if (i < name.size()) {
				out += name[i];
			}
		} else {
			out += pattern[i];
		}
	}
	return out;
}

} // namespace

// Both sides are split at their first dot and the halves mapped separately: "*.BAK" turns
// "NOTES.TXT" into "NOTES.BAK". When the mapped extension is empty the dot is dropped as well, so
// "*" alone gives "NOTES".
std::string MapNamePattern(std::string_view pattern, std::string_view name)
{
	const std::size_t pdot = pattern.find('.');
	const std::size_t ndot = name.find('.');
	const std::string_view pbase = pattern.substr(0, pdot);
	const std::string_view nbase = name.substr(0, ndot);
	const std::string_view pext =
	    pdot == std::string_view::npos ? std::string_view() : pattern.substr(pdot + 1);
	const std::string_view next =
	    ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
	std::string out = MapHalf(pbase, nbase);
	const std::string ext = MapHalf(pext, next);
	if (!ext.empty()) {
		out += '.';
		out += ext;
	}
	return out;
}

std::vector<std::string> BatchLines(std::string_view text)
{
	text = text.substr(0, text.find('\x1A'));
	std::vector<std::string> lines;
	std::size_t start = 0;
	// Blank lines inside the text are kept as empty entries, but a final LF adds none:
	// "A\r\n\r\nB\r\n" gives "A", "" and "B".
	while (start < text.size()) {
		std::size_t end = text.find('\n', start);
		if (end == std::string_view::npos) {
			end = text.size();
		}
		std::string_view line = text.substr(start, end - start);
		if (!line.empty() && line.back() == '\r') {
			line.remove_suffix(1);
		}
		lines.emplace_back(line);
		start = end + 1;
	}
	return lines;
}

// As text is passed by value, a caller may hand in the same variable as text and rest to step
// through the words; rest keeps its leading blanks.
std::string_view FirstWord(std::string_view text, std::string_view &rest)
{
	text = TrimLeadingBlanks(text);
	std::size_t end = 0;
	while (end < text.size() && !IsBlank(text[end])) {
		++end;
	}
	rest = text.substr(end);
	return text.substr(0, end);
}
