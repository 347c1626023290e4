// The IF and FOR clauses of batch files: the test or the set, and the command they run;
// a FOR variable put into its command.
#include "command/line.h"

#include <string>
#include <string_view>

namespace
{

// Takes one to five digits, so the largest value, 99999, fits an int; a sign or letter fails,
// perhaps after value has changed.
bool ParseLevel(std::string_view word, int &value)
{
	if (word.empty() || word.size() > 5) {
		return false;
	}
	value = 0;
	for (const char c : word) {
		if (c < '0' || c > '9') {
			return false;
		}
		value = value * 10 + (c - '0');
	}
	return true;
}

} // namespace

// Early returns come before ok is set, so callers must test it first. NOT ERRORLEVEL 2 GOTO END
// gives negate, level 2 and the command GOTO END.
IfClause ParseIf(std::string_view tail)
{
	IfClause clause;
	std::string_view text = TrimLeadingBlanks(tail);
	std::string_view rest;
	std::string_view word = FirstWord(text, rest);
	if (EqualNoCase(word, "NOT")) {
		clause.negate = true;
		text = TrimLeadingBlanks(rest);
		word = FirstWord(text, rest);
	}
	if (EqualNoCase(word, "ERRORLEVEL")) {
		clause.test = IfClause::Test::ErrorLevel;
		if (!ParseLevel(FirstWord(rest, rest), clause.level)) {
			return clause;
		}
	} else if (EqualNoCase(word, "EXIST")) {
		clause.test = IfClause::Test::Exist;
		clause.left = FirstWord(rest, rest);
		if (clause.left.empty()) {
			return clause;
		}
	} else {
		// string==string: the left side runs to the "==", the right one to a blank.
		const std::size_t eq = text.find("==");
		// The search covers text, not rest, since the left side may hold blanks: in A B==C the
		// first word is only A.
		if (eq == std::string_view::npos) {
			return clause;
		}
		clause.left = TrimBlanks(text.substr(0, eq));
		clause.right = FirstWord(text.substr(eq + 2), rest);
	}
	clause.command = TrimLeadingBlanks(rest);
	clause.ok = !clause.command.empty();
	return clause;
}

// %F IN (A,B;C) DO TYPE %F gives the set A, B, C and the command TYPE %F.
ForClause ParseFor(std::string_view tail)
{
	ForClause clause;
	const std::string_view text = TrimLeadingBlanks(tail);
	if (text.size() < 2 || text[0] != '%' || IsBlank(text[1])) {
		return clause;
	}
	clause.variable = text.substr(0, 2);
	std::string_view rest;
	if (!EqualNoCase(FirstWord(text.substr(2), rest), "IN")) {
		return clause;
	}
	rest = TrimLeadingBlanks(rest);
	const std::size_t close = rest.find(')');
	if (rest.empty() || rest.front() != '(' || close == std::string_view::npos) {
		return clause;
	}
	// With '(' at 0, close is at least 1 and the length cannot wrap; () gives an empty string.
	std::string set(rest.substr(1, close - 1));
	for (char &c : set) {
		if (c == ',' || c == ';') {
			c = ' ';
		}
	}
	clause.set = SplitWords(set);
	if (!EqualNoCase(FirstWord(rest.substr(close + 1), rest), "DO")) {
		return clause;
	}
	clause.command = TrimLeadingBlanks(rest);
	clause.ok = !clause.command.empty();
	return clause;
}

std::string SubstituteVariable(std::string_view command, std::string_view variable,
                               std::string_view value)
{
	std::string out;
	for (std::size_t i = 0; i < command.size();) {
		// An empty variable would match everywhere without moving i, and the loop would never end.
		// Matching heeds case, and an inserted value is not scanned again.
		if (!variable.empty() && command.substr(i, variable.size()) == variable) {
			out += value;
			i += variable.size();
		} else {
			out += command[i++];
		}
	}
	return out;
}
