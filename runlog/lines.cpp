/*
 * Says one line on the text console and hands the same text to LogLine; the String255 and char
 * overloads of ErrorLine go through the std::string one.
 */
#include "runlog/lines.h"

#include "platform/crt/crt.h"
#include "runlog/runlog.h"

namespace
{

std::string LastError;

} // namespace

void ErrorLine(const std::string &text)
{
	const std::size_t at = text.find_first_not_of(' ');
	// The indent is cut off: "  disk full" is kept as "disk full", and a text of blanks only
	// leaves it empty.
	LastError = at == std::string::npos ? std::string() : text.substr(at);
	crt::TextColor(crt::LightRed);
	crt::WriteLn(text);
	crt::TextColor(crt::LightGray);
	LogLine(LogMark::Failure, text);
}

void ErrorLine(const String255 &text)
{
	ErrorLine(text.str());
}

void ErrorLine(const char *text)
{
	ErrorLine(std::string(text));
}

const std::string &LastErrorText()
{
	return LastError;
}

void WarningLine(const std::string &text, bool as_warning)
{
	crt::TextColor(crt::LightRed);
	if (as_warning) {
		crt::NextLineIsWarning();
	}
	crt::WriteLn(text);
	crt::TextColor(crt::LightGray);
	LogLine(LogMark::Warning, text);
}

void EventLine(const std::string &text)
{
	crt::WriteLn(text);
	LogLine(LogMark::Event, text);
}
