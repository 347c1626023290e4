// The interpreter's text handling, free of any file access: the switches of its own
// command tail, words, pipe segments, the command word, the internal command names, the
// batch-file expansion of %0 to %9 and %NAME%, and which arguments are DOS paths.
#pragma once

#include "platform/base/ascii.h"
#include "spawn/host_program.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the interpreter's own command tail asks for.
struct Invocation {
	bool has_command = false; // a /C switch was given
	std::string command;      // the text after it, spacing kept
};

// Finds the /C switch (any case, the command may follow it directly: /CVER); options
// before it (/E:512, /P) and anything else before it are ignored.
Invocation ParseInvocation(std::string_view tail);

bool IsBlank(char c); // space or tab

// The longest command line (a pipe segment) the interpreter carries out.
constexpr std::size_t MaxLineLength = 255;

std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);

// The words of a text: runs of characters other than blanks and tabs.
std::vector<std::string> SplitWords(std::string_view text);

// A command line without its leading blanks and the @ that keeps it from being echoed.
std::string_view CommandText(std::string_view line);

// True for a command text that runs nothing: empty, a label or a remark.
bool RunsNothing(std::string_view text);

// The segments of a line between its "|" signs (one segment without any).
std::vector<std::string> SplitPipes(std::string_view line);

// The internal commands.
enum class Internal : uint8_t {
	None,
	Echo,
	Rem,
	Set,
	Cd,
	Md,
	Rd,
	Del,
	Copy,
	Ren,
	Type,
	Exit,
	Ver,
	Goto,
	If,
	Call,
	Shift,
	For,
	Pause,
	Drive, // "X:" alone
};

// A command line split into its command and the text after the command's name. An
// internal name is recognised when the word equals it or continues with one of . \ / + =
// ; , (ECHO., CD.., CD\FIDO); the tail then starts right after the name.
struct Command {
	Internal internal = Internal::None;
	std::string name; // the command word as written (up to a blank)
	std::string tail; // the text after the internal name, or after the word
};
Command SplitCommand(std::string_view line);

// Expands a batch-file line: %0 to %9 from params (params[0] is %0), %% to one %,
// %NAME% to the variable's value (empty when unset). A % that starts none of these stays.
// The substituted texts are not looked at again.
std::string ExpandBatchLine(std::string_view line, const std::vector<std::string> &params,
                            const std::function<std::string(std::string_view)> &lookup);

// The lines of a batch file's text: up to a Ctrl-Z, split at LF with a CR before it dropped.
std::vector<std::string> BatchLines(std::string_view text);

// The first word of a text (after blanks), with rest set to what follows it.
std::string_view FirstWord(std::string_view text, std::string_view &rest);

// IF [NOT] ERRORLEVEL n | EXIST name | a==b command. ok is false for a syntax error.
struct IfClause {
	enum class Test : uint8_t { ErrorLevel, Exist, Equal };
	bool ok = false;
	bool negate = false;
	Test test = Test::Equal;
	int level = 0;     // ERRORLEVEL
	std::string left;  // the name of EXIST, the left side of ==
	std::string right; // the right side of ==
	std::string command;
};
IfClause ParseIf(std::string_view tail);

// FOR %v IN (set) DO command: the set's entries split at blanks, commas and semicolons.
struct ForClause {
	bool ok = false;
	std::string variable; // "%v"
	std::vector<std::string> set;
	std::string command;
};
ForClause ParseFor(std::string_view tail);

// The command with every occurrence of the variable replaced by the value.
std::string SubstituteVariable(std::string_view command, std::string_view variable,
                               std::string_view value);

// True for an argument that is a DOS path: it starts with a drive letter and a colon, or
// it holds a backslash.
bool IsDosPathArgument(std::string_view arg);

// ASCII upper case, and comparison without regard to it, over the whole text.
using platform::EqualNoCase;
using platform::UpperAscii;

// The directory part of a DOS path, up to and including its last \, / or drive colon.
std::string_view DirectoryPart(std::string_view path);
bool HoldsWildcard(std::string_view text);

// The name a DOS rename or copy pattern gives a file: ? keeps the file's character at
// that place, * the rest of the base name or extension, other characters replace.
std::string MapNamePattern(std::string_view pattern, std::string_view name);
