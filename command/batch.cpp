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
	lines = BatchLines(text);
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

} // namespace

void StartBatch(const std::string &dos_path, std::string_view typed_name, std::string_view tail,
                bool call)
{
	FinalCommand = false;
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
	const IfClause clause = ParseIf(tail);
	if (!clause.ok) {
		SyntaxError();
		return;
	}
	bool holds = false;
	switch (clause.test) {
	case IfClause::Test::ErrorLevel:
		holds = ErrorLevel >= clause.level;
		break;
	case IfClause::Test::Exist:
		holds = Exists(clause.left);
		break;
	case IfClause::Test::Equal:
		holds = clause.left == clause.right;
		break;
	}
	if (holds != clause.negate) {
		RunCommand(clause.command);
	}
}

// Entries with wildcards stand for the files they match, with the entry's directory part.
void InternalFor(std::string_view tail)
{
	const ForClause clause = ParseFor(tail);
	if (!clause.ok) {
		SyntaxError();
		return;
	}
	std::vector<std::string> values;
	for (const std::string &item : clause.set) {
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
		RunCommand(SubstituteVariable(clause.command, clause.variable, value));
	}
}

void InternalShift()
{
	if (!Batches.empty()) {
		++Batches.back().shift;
	}
}
