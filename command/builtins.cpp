// The internal commands that need no file search: ECHO, SET, VER, EXIT, PAUSE, the drive
// change and the directory commands; and the dispatch of every internal command.
#include "command/shell.h"
#include "platform/dos/program.h"

#include <cstdlib>

namespace
{

// ECHO drops the one character that ended its name (a blank, ".", "/" ...).
void Echo(std::string_view tail)
{
	const std::string_view trimmed = TrimBlanks(tail);
	if (tail.empty()) {
		SayLine(EchoOn ? "ECHO is on" : "ECHO is off");
	} else if (EqualNoCase(trimmed, "ON") || EqualNoCase(trimmed, "OFF")) {
		EchoOn = EqualNoCase(trimmed, "ON");
	} else if (trimmed.empty() && IsBlank(tail.front())) {
		SayLine(EchoOn ? "ECHO is on" : "ECHO is off");
	} else {
		SayLine(tail.substr(1));
	}
}

// SET alone lists the environment; SET NAME=value sets (the name upper-cased), SET NAME=
// removes.
bool Set(std::string_view tail)
{
	const std::string_view text = TrimLeadingBlanks(tail);
	std::vector<std::string> env = platform::Environment();
	if (TrimBlanks(text).empty()) {
		for (const std::string &entry : env) {
			SayLine(entry);
		}
		return true;
	}
	const std::size_t eq = text.find('=');
	const std::string name = UpperAscii(TrimBlanks(text.substr(0, eq)));
	if (eq == std::string_view::npos || name.empty()) {
		SayLine("Syntax error");
		return false;
	}
	const std::string_view value = text.substr(eq + 1);
	std::erase_if(env, [&](const std::string &entry) {
		return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
		       entry[name.size()] == '=';
	});
	if (!value.empty()) {
		env.push_back(name + "=" + std::string(value));
	}
	platform::SetEnvironment(std::move(env));
	return true;
}

std::string DriveLetterOf(std::string_view path)
{
	if (path.size() >= 2 && path[1] == ':') {
		return UpperAscii(path.substr(0, 1));
	}
	return std::string(1, static_cast<char>('A' + dos::GetCurrentDrive()));
}

// CD alone, or with only a drive, shows that drive's directory; otherwise changes it,
// without changing the current drive.
bool ChangeDir(std::string_view tail)
{
	const std::string_view path = TrimBlanks(tail);
	if (path.empty() || (path.size() == 2 && path[1] == ':')) {
		const std::string letter = DriveLetterOf(path);
		const dos::Result<std::string> dir =
		    dos::GetCurrentDirectory(static_cast<uint8_t>(letter[0] - 'A' + 1));
		if (!dir.ok()) {
			SayLine(ErrorText(dir.error));
			return false;
		}
		SayLine(letter + ":\\" + dir.value);
		return true;
	}
	const dos::Error e = dos::ChangeDirectory(path);
	if (e != dos::Error::None) {
		SayLine(e == dos::Error::InvalidDrive ? ErrorText(e) : "Invalid directory");
		return false;
	}
	return true;
}

bool MakeDir(std::string_view tail)
{
	const std::string_view path = TrimBlanks(tail);
	if (path.empty()) {
		SayLine("Required parameter missing");
		return false;
	}
	const dos::Error e = dos::MakeDirectory(UpperAscii(path));
	if (e != dos::Error::None) {
		SayLine(e == dos::Error::InvalidDrive ? ErrorText(e)
		                                      : "Unable to create directory");
		return false;
	}
	return true;
}

bool RemoveDir(std::string_view tail)
{
	const std::string_view path = TrimBlanks(tail);
	if (path.empty()) {
		SayLine("Required parameter missing");
		return false;
	}
	const dos::Error e = dos::RemoveDirectory(path);
	if (e == dos::Error::CurrentDirectory || e == dos::Error::InvalidDrive) {
		SayLine(ErrorText(e));
		return false;
	}
	if (e != dos::Error::None) {
		SayLine("Invalid path, not directory, or directory not empty");
		return false;
	}
	return true;
}

bool ChangeDrive(std::string_view name)
{
	const std::string letter = UpperAscii(name.substr(0, 1));
	if (const dos::Error e = dos::SetCurrentDrive(static_cast<uint8_t>(letter[0] - 'A'));
	    e != dos::Error::None) {
		SayLine(ErrorText(e));
		return false;
	}
	return true;
}

// EXIT ends the interpreter with the ERRORLEVEL, or with the number given.
void Exit(std::string_view tail)
{
	const std::string_view number = TrimBlanks(tail);
	if (!number.empty()) {
		ErrorLevel = std::atoi(std::string(number).c_str()) & 0xFF;
	}
	ExitRequested = true;
}

// PAUSE waits for one key from standard input; its end counts as a key.
void Pause()
{
	Say("Press any key to continue . . .");
	(void)ReadKey();
	SayLine();
}

void Finish(bool ok)
{
	ErrorLevel = ok ? 0 : 1;
}

} // namespace

// Commands that cannot fail (ECHO, REM, VER, PAUSE) and the batch controls leave the
// ERRORLEVEL to the program before them, so that IF ERRORLEVEL still tests that one.
void RunInternal(const Command &command)
{
	const std::string_view tail = command.tail;
	switch (command.internal) {
	case Internal::None:
	case Internal::Rem:
		break;
	case Internal::Echo:
		Echo(tail);
		break;
	case Internal::Set:
		Finish(Set(tail));
		break;
	case Internal::Cd:
		Finish(ChangeDir(tail));
		break;
	case Internal::Md:
		Finish(MakeDir(tail));
		break;
	case Internal::Rd:
		Finish(RemoveDir(tail));
		break;
	case Internal::Drive:
		Finish(ChangeDrive(command.name));
		break;
	case Internal::Del:
		Finish(InternalDel(tail));
		break;
	case Internal::Copy:
		Finish(InternalCopy(tail));
		break;
	case Internal::Ren:
		Finish(InternalRen(tail));
		break;
	case Internal::Type:
		Finish(InternalType(tail));
		break;
	case Internal::Ver:
		SayLine("Korvel Command Interpreter Version 1.0");
		break;
	case Internal::Pause:
		Pause();
		break;
	case Internal::Exit:
		Exit(tail);
		break;
	case Internal::Goto:
		InternalGoto(tail);
		break;
	case Internal::If:
		InternalIf(tail);
		break;
	case Internal::For:
		InternalFor(tail);
		break;
	case Internal::Call:
		RunCommand(TrimLeadingBlanks(tail), true);
		break;
	case Internal::Shift:
		InternalShift();
		break;
	}
}
