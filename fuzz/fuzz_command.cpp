// The command interpreter's line and batch parsing. Input: the text of a batch file. Its
// lines are split, expanded with fixed parameters and variables, and each expanded line
// is taken apart as the interpreter takes it: pipe segments, the command word, words,
// IF and FOR clauses, the /C switch, rename patterns, host PATH entries; and each line as
// the /C line Korvel may start without the interpreter, on the sample drives. What must
// hold: each part is what the rules make of the text (joined again, the parts give the
// text back), letter case is changed without cutting anything, and expansion takes each %
// form once and never looks at what it put in; a line started without the interpreter is
// one program command, started by its host path with one argument a word, and a line
// left to the interpreter leaves the run as it was.
#include "command/direct.h"
#include "command/line.h"
#include "fuzz/support/scratch.h"
#include "platform/dos/program.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t MaxLines = 64;

const std::vector<std::string> Params = {"TEST.BAT", "%1", "B C", "%PATH%"};

std::string Lookup(std::string_view name)
{
	return name == "PATH" ? "C:\\DOS;%2" : std::string();
}

std::string Upper(std::string_view text)
{
	std::string out(text);
	for (char &c : out) {
		if (c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 0x20);
		}
	}
	return out;
}

bool IsBlankChar(char c)
{
	return c == ' ' || c == '\t';
}

std::string WithoutBlanks(std::string_view text)
{
	std::string out;
	std::copy_if(text.begin(), text.end(), std::back_inserter(out),
	             [](char c) { return !IsBlankChar(c); });
	return out;
}

bool EndsWith(std::string_view text, std::string_view end)
{
	return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// %0 to %9, %% and %NAME% by the batch rules, each taken once, left to right.
std::string ReferenceExpand(std::string_view line)
{
	std::string out;
	for (std::size_t i = 0; i < line.size();) {
		if (line[i] != '%' || i + 1 == line.size()) {
			out += line[i++];
		} else if (line[i + 1] == '%') {
			out += '%';
			i += 2;
		} else if (line[i + 1] >= '0' && line[i + 1] <= '9') {
			const auto n = static_cast<std::size_t>(line[i + 1] - '0');
			out += n < Params.size() ? Params[n] : "";
			i += 2;
		} else if (const std::size_t close = line.find('%', i + 1);
		           close != std::string_view::npos) {
			out += Lookup(line.substr(i + 1, close - i - 1));
			i = close + 1;
		} else {
			out += line[i++];
		}
	}
	return out;
}

// Every occurrence of the variable, left to right, replaced by the value.
std::string ReferenceSubstitute(std::string_view text, std::string_view variable,
                                std::string_view value)
{
	std::string out;
	std::size_t from = 0;
	for (std::size_t at = text.find(variable); at != std::string_view::npos;
	     at = text.find(variable, from)) {
		out += text.substr(from, at - from);
		out += value;
		from = at + variable.size();
	}
	return out + std::string(text.substr(from));
}

void CheckLine(const std::string &line)
{
	FUZZ_CHECK(UpperAscii(line) == Upper(line), "upper case keeps every character: " + line);
	const std::string lower_twin = Upper(line);
	FUZZ_CHECK(EqualNoCase(line, lower_twin),
	           "a text equals its upper case without regard to case");
	FUZZ_CHECK(!EqualNoCase(line, lower_twin + "x"), "texts of other lengths differ");

	const std::vector<std::string> segments = SplitPipes(line);
	std::string joined;
	for (std::size_t i = 0; i < segments.size(); ++i) {
		joined += (i == 0 ? "" : "|") + segments[i];
	}
	FUZZ_CHECK(joined == line, "the pipe segments make up the line");

	for (const std::string &segment : segments) {
		const std::vector<std::string> words = SplitWords(segment);
		std::string all;
		for (const std::string &word : words) {
			FUZZ_CHECK(!word.empty() && WithoutBlanks(word) == word,
			           "a word holds no blank");
			all += word;
		}
		FUZZ_CHECK(all == WithoutBlanks(segment), "the words are the segment's non-blanks");

		const Command command = SplitCommand(segment);
		const std::string_view trimmed = TrimLeadingBlanks(segment);
		FUZZ_CHECK(command.name + command.tail == trimmed,
		           "the command word and its tail make up the segment");
		if (command.internal == Internal::None) {
			FUZZ_CHECK(WithoutBlanks(command.name) == command.name,
			           "the command word holds no blank");
		}
		if (command.internal == Internal::If) {
			const IfClause clause = ParseIf(command.tail);
			FUZZ_CHECK(!clause.ok || (!clause.command.empty() &&
			                          EndsWith(command.tail, clause.command)),
			           "an IF's command is the end of its line");
			FUZZ_CHECK(clause.level >= 0 && clause.level <= 99999,
			           "an error level has five digits at most");
		}
		if (command.internal == Internal::For) {
			const ForClause clause = ParseFor(command.tail);
			if (clause.ok) {
				FUZZ_CHECK(clause.variable.size() == 2 && clause.variable[0] == '%',
				           "a FOR variable is % and one character");
				FUZZ_CHECK(EndsWith(command.tail, clause.command),
				           "a FOR's command is the end of its line");
				for (const std::string &entry : clause.set) {
					FUZZ_CHECK(!entry.empty() && entry.find_first_of(" \t,;") ==
					                                 std::string::npos,
					           "a set entry holds no separator");
				}
			}
		}
		if (words.size() >= 2) {
			FUZZ_CHECK(SubstituteVariable(segment, words[0], "<v>") ==
			               ReferenceSubstitute(segment, words[0], "<v>"),
			           "substitution replaces every occurrence, left to right");
			const std::string mapped = MapNamePattern(words[0], words[1]);
			FUZZ_CHECK(mapped.size() <= words[0].size() + words[1].size() + 1,
			           "a rename pattern makes a name no longer than both");
			if (!HoldsWildcard(words[0]) && words[0].find('.') == std::string::npos) {
				FUZZ_CHECK(mapped == words[0],
				           "a pattern without wildcards is the new name");
			}
		}
	}

	const Invocation invocation = ParseInvocation(line);
	if (invocation.has_command) {
		FUZZ_CHECK(EndsWith(line, invocation.command),
		           "the /C command is the end of the tail");
	}
	for (const std::string &entry : HostPathEntries(line)) {
		FUZZ_CHECK(!entry.empty() && entry[0] == '/' &&
		               entry.find(':') == std::string::npos,
		           "a host PATH entry is an absolute directory: " + entry);
	}
	const std::string_view dir = DirectoryPart(line);
	FUZZ_CHECK(line.starts_with(dir), "the directory part begins the path");
}

// The line as the /C line of an interpreter run that Korvel may start without it.
void CheckFinalCommand(const std::string &line)
{
	const std::vector<std::string> words = SplitWords(line);
	platform::HostRun run;
	run.program = "/z/COMMAND.COM";
	run.arguments = {"/C"};
	run.arguments.insert(run.arguments.end(), words.begin(), words.end());
	run.environment = platform::Environment();
	const platform::HostRun before = run;
	if (!StartFinalCommand(run)) {
		FUZZ_CHECK(run.program == before.program && run.arguments == before.arguments,
		           "a line left to the interpreter leaves the run: " + line);
		return;
	}
	std::string text;
	for (const std::string &word : words) {
		text += (text.empty() ? "" : " ") + word;
	}
	std::string_view command_text = text;
	if (!command_text.empty() && command_text.front() == '@') {
		command_text = TrimLeadingBlanks(command_text.substr(1));
	}
	FUZZ_CHECK(command_text.find_first_of("|<>") == std::string_view::npos,
	           "a line with a pipe or redirection is the interpreter's: " + line);
	const Command command = SplitCommand(command_text);
	FUZZ_CHECK(command.internal == Internal::None,
	           "an internal command is the interpreter's: " + line);
	FUZZ_CHECK(!run.program.empty() && run.program.front() == '/',
	           "the program is started by its host path: " + line);
	const std::vector<std::string> tail = SplitWords(command.tail);
	FUZZ_CHECK(run.arguments.size() == tail.size(), "one argument a word: " + line);
	for (std::size_t i = 0; i < tail.size() && i < run.arguments.size(); ++i) {
		FUZZ_CHECK(IsDosPathArgument(tail[i]) || run.arguments[i] == tail[i],
		           "a word that is no DOS path is passed as it is: " + line);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const std::string_view text(reinterpret_cast<const char *>(data), size);
	const std::vector<std::string> lines = BatchLines(text);

	// The lines by their rule: up to a Ctrl-Z, split at each line feed, a CR before it dropped.
	std::vector<std::string> want;
	const std::string_view body = text.substr(0, text.find('\x1A'));
	for (std::size_t start = 0; start < body.size();) {
		const std::size_t end = std::min(body.find('\n', start), body.size());
		std::string line(body.substr(start, end - start));
		if (!line.empty() && line.back() == '\r') {
			line.pop_back();
		}
		want.push_back(line);
		start = end + 1;
	}
	FUZZ_CHECK(lines == want, "the batch file's lines");

	const fuzzsupport::Session session;
	static const bool tree_made = (fuzzsupport::MakeSampleTree(), true);
	(void)tree_made;
	for (std::size_t n = 0; n < lines.size() && n < MaxLines; ++n) {
		const std::string expanded = ExpandBatchLine(lines[n], Params, Lookup);
		FUZZ_CHECK(expanded == ReferenceExpand(lines[n]),
		           "the expansion of \"" + lines[n] + "\"");
		CheckLine(lines[n]);
		CheckLine(expanded);
		CheckFinalCommand(lines[n]);
	}
	return 0;
}
