// Batch files: read whole when they start, run line by line with %0 to %9 and %NAME%
// expanded and echoed while ECHO is on; GOTO, IF, FOR, CALL and SHIFT.
#include "command/shell.h"
#include "spawn/env.h"

#include <cstdlib>

std::vector<BatchFile> Batches;

namespace
{

// CALLs deeper than this are refused rather than exhausting the interpreter's memory.
constexpr std::size_t MaxBatchDepth = 32;
constexpr uint8_t CtrlZ = 0x1A;

// The lines of a batch file up to its end or a Ctrl-Z; false when it cannot be read.
bool ReadBatchFile(const std::string &path, std::vector<std::string> &lines)
{
	const dos::Result<uint16_t> h = dos::Open(path, dos::open_mode::Read);
	if (!h.ok()) {
		return false;
	}
	std::string text;
	char buffer[4096];
	while (true) {
		const dos::Result<uint32_t> got = dos::Read(h.value, buffer, sizeof buffer);
		if (!got.ok() || got.value == 0) {
			break;
		}
		text.append(buffer, got.value);
	}
	(void)dos::Close(h.value);
	text = text.substr(0, text.find(static_cast<char>(CtrlZ)));
	std::size_t start = 0;
	while (start < text.size()) {
		std::size_t end = text.find('\n', start);
		if (end == std::string::npos) {
			end = text.size();
		}
		std::string line = text.substr(start, end - start);
		if (!line.empty() && line.back() == '\r') {
			line.pop_back();
		}
		lines.push_back(std::move(line));
		start = end + 1;
	}
	return true;
}

std::string Prompt()
{
	const dos::Result<std::string> dir = dos::GetCurrentDirectory(0);
	return std::string(1, static_cast<char>('A' + dos::GetCurrentDrive())) + ":\\" +
	       (dir.ok() ? dir.value : std::string()) + ">";
}

std::string EnvironmentValue(std::string_view name)
{
	return GetEnvValue(String255(name)).str();
}

void RunBatchLine(const std::string &raw)
{
	const BatchFile &batch = Batches.back();
	std::vector<std::string> params;
	for (std::size_t i = batch.shift; i < batch.params.size() && params.size() < 10; ++i) {
		params.push_back(batch.params[i]);
	}
	const std::string expanded = ExpandBatchLine(raw, params, EnvironmentValue);
	std::string_view text = TrimLeadingBlanks(expanded);
	if (text.empty() || text.front() == ':') {
		return;
	}
	bool quiet = false;
	if (text.front() == '@') {
		quiet = true;
		text = TrimLeadingBlanks(text.substr(1));
	}
	if (EchoOn && !quiet && !text.empty()) {
		SayLine(Prompt() + std::string(text));
	}
	RunLine(text);
}

// Runs the batch file on top until it ends, an EXIT or a failed GOTO; a batch file
// started from it without CALL takes its place.
void RunTopBatch()
{
	const std::size_t depth = Batches.size();
	while (!ExitRequested) {
		BatchFile &batch = Batches[depth - 1];
		if (batch.next >= batch.lines.size()) {
			break;
		}
		const std::string raw = batch.lines[batch.next++];
		RunBatchLine(raw);
	}
	Batches.resize(depth - 1);
}

// The first word of a text and what follows it.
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

void SyntaxError()
{
	SayLine("Syntax error");
	ErrorLevel = 1;
}

// IF EXIST: a file matching the name; NAME\NUL (or NUL) tests that a directory exists.
bool Exists(std::string_view name)
{
	const std::string_view dir = DirectoryPart(name);
	const std::string base = UpperAscii(name.substr(dir.size()));
	if (base == "NUL" || base.rfind("NUL.", 0) == 0) {
		if (dir.empty()) {
			return true;
		}
		const dos::Result<uint8_t> a = dos::GetAttributes(dir);
		return a.ok() && (a.value & dos::attr::Directory) != 0;
	}
	dos::SearchRecord record;
	for (dos::Error e = dos::FindFirst(name, dos::FileSearchMask, record);
	     e == dos::Error::None; e = dos::FindNext(record)) {
		if ((record.Attribute() & dos::attr::Directory) == 0) {
			return true;
		}
	}
	return false;
}

bool ParseNumber(std::string_view word, int &value)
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

void StartBatch(const std::string &dos_path, std::string_view typed_name, std::string_view tail,
                bool call)
{
	BatchFile batch;
	batch.path = dos_path;
	if (!ReadBatchFile(dos_path, batch.lines)) {
		SayLine("Batch file missing");
		ErrorLevel = 1;
		return;
	}
	batch.params.emplace_back(typed_name);
	for (std::string &word : SplitWords(tail)) {
		batch.params.push_back(std::move(word));
	}
	if (!Batches.empty() && !call) {
		Batches.back() = std::move(batch); // DOS chains: the caller does not go on
		return;
	}
	if (Batches.size() >= MaxBatchDepth) {
		SayLine("Batch files nested too deeply");
		ErrorLevel = 1;
		return;
	}
	Batches.push_back(std::move(batch));
	RunTopBatch();
}

void InternalGoto(std::string_view tail)
{
	if (Batches.empty()) {
		return;
	}
	std::string_view rest;
	std::string_view label = FirstWord(tail, rest);
	if (!label.empty() && label.front() == ':') {
		label.remove_prefix(1);
	}
	BatchFile &batch = Batches.back();
	for (std::size_t i = 0; i < batch.lines.size(); ++i) {
		const std::string_view line = TrimLeadingBlanks(batch.lines[i]);
		if (line.empty() || line.front() != ':') {
			continue;
		}
		std::string_view after;
		if (!label.empty() && EqualNoCase(FirstWord(line.substr(1), after), label)) {
			batch.next = i + 1;
			return;
		}
	}
	SayLine("Label not found");
	ErrorLevel = 1;
	batch.next = batch.lines.size();
}

void InternalIf(std::string_view tail)
{
	std::string_view text = TrimLeadingBlanks(tail);
	std::string_view rest;
	std::string_view word = FirstWord(text, rest);
	bool negate = false;
	if (EqualNoCase(word, "NOT")) {
		negate = true;
		text = TrimLeadingBlanks(rest);
		word = FirstWord(text, rest);
	}
	bool holds = false;
	if (EqualNoCase(word, "ERRORLEVEL")) {
		int level = 0;
		if (!ParseNumber(FirstWord(rest, rest), level)) {
			SyntaxError();
			return;
		}
		holds = ErrorLevel >= level;
	} else if (EqualNoCase(word, "EXIST")) {
		const std::string_view name = FirstWord(rest, rest);
		if (name.empty()) {
			SyntaxError();
			return;
		}
		holds = Exists(name);
	} else {
		// string==string: the left side runs to the "==", the right one to a blank.
		const std::size_t eq = text.find("==");
		if (eq == std::string_view::npos) {
			SyntaxError();
			return;
		}
		const std::string_view left = TrimBlanks(text.substr(0, eq));
		const std::string_view right = FirstWord(text.substr(eq + 2), rest);
		holds = left == right;
	}
	const std::string_view command = TrimLeadingBlanks(rest);
	if (command.empty()) {
		SyntaxError();
		return;
	}
	if (holds != negate) {
		RunCommand(command);
	}
}

void InternalFor(std::string_view tail)
{
	std::string_view text = TrimLeadingBlanks(tail);
	if (text.size() < 2 || text[0] != '%') {
		SyntaxError();
		return;
	}
	const std::string variable(text.substr(0, 2));
	std::string_view rest;
	if (!EqualNoCase(FirstWord(text.substr(2), rest), "IN")) {
		SyntaxError();
		return;
	}
	rest = TrimLeadingBlanks(rest);
	const std::size_t close = rest.find(')');
	if (rest.empty() || rest.front() != '(' || close == std::string_view::npos) {
		SyntaxError();
		return;
	}
	const std::string_view set = rest.substr(1, close - 1);
	if (!EqualNoCase(FirstWord(rest.substr(close + 1), rest), "DO")) {
		SyntaxError();
		return;
	}
	const std::string command(TrimLeadingBlanks(rest));
	if (command.empty()) {
		SyntaxError();
		return;
	}
	std::string items(set);
	for (char &c : items) {
		if (c == ',' || c == ';') {
			c = ' ';
		}
	}
	std::vector<std::string> values;
	for (const std::string &item : SplitWords(items)) {
		if (!HoldsWildcard(item)) {
			values.push_back(item);
			continue;
		}
		const std::string dir(DirectoryPart(item));
		dos::SearchRecord record;
		for (dos::Error e = dos::FindFirst(item, 0, record); e == dos::Error::None;
		     e = dos::FindNext(record)) {
			values.push_back(dir + record.Name().str());
		}
	}
	for (const std::string &value : values) {
		if (ExitRequested) {
			break;
		}
		std::string line;
		for (std::size_t i = 0; i < command.size();) {
			if (command.compare(i, variable.size(), variable) == 0) {
				line += value;
				i += variable.size();
			} else {
				line += command[i++];
			}
		}
		RunCommand(line);
	}
}

void InternalShift()
{
	if (!Batches.empty()) {
		++Batches.back().shift;
	}
}
