/*
 * Keeps the run's log on top of the platform's log file calls. OpenRunLog picks the host path,
 * opens the log and registers WriteClosingLine as an exit procedure; from then on LogLine builds a
 * line and either appends it at once or adds it to Gathered until WriteGatheredLines. A failed
 * open or append goes to SayLogLost, which tells the screen under the name in LogShown, so that
 * name has to be set before the log is opened.
 */
#include "runlog/runlog.h"

#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/dos/program.h"
#include "platform/host/log_file.h"
#include "platform/rtl/rtl.h"
#include "runlog/write_fault.h"

#include <algorithm>
#include <string>

namespace
{

std::string LogShown; // the log's name as the screen line names it
std::string Outcome;
bool Gathering = false;
std::string Gathered; // lines gathered for one write

std::string_view FaultText(platform::LogFault fault)
{
	switch (fault) {
	case platform::LogFault::NotRegular:
		return "it is no regular file";
	case platform::LogFault::NoPermission:
		return WriteFaultWords(WriteFault::NoPermission);
	case platform::LogFault::NoDirectory:
		return "its directory does not exist";
	case platform::LogFault::DiskFull:
		return WriteFaultWords(WriteFault::DiskFull);
	case platform::LogFault::Quota:
		return WriteFaultWords(WriteFault::Quota);
	case platform::LogFault::SizeLimit:
		return WriteFaultWords(WriteFault::SizeLimit);
	case platform::LogFault::None:
	case platform::LogFault::Other:
		break;
	}
	return "it cannot be written";
}

// The one light-red line that says the run goes on without its log. A line the screen
// holds open is ended first.
void SayLogLost(platform::LogFault fault)
{
	if (crt::WhereX() > 1) {
		crt::WriteLn();
	}
	// Written through crt directly: ErrorLine would call LogLine, and a failed append there leads
	// back here.
	crt::TextColor(crt::LightRed);
	crt::WriteLn("  Run log " + LogShown + " cannot be written (" + std::string(FaultText(fault)) +
	             ")! The run goes on without it.");
	crt::TextColor(crt::LightGray);
}

void WriteClosingLine()
{
	// Gathered lines go first, so that the closing line comes after them and, with Gathering now
	// off, is written before CloseLog instead of being kept.
	WriteGatheredLines();
	const int code = rtl::ExitCode;
	std::string outcome = Outcome;
	// A run-time error outranks an outcome set earlier, while exit code 255 is read as Ctrl-Break
	// only when no outcome was set. With the outcome "a file was not used" and code 1 the line
	// reads "a file was not used, exit code 1" and is marked as a failure.
	if (rtl::RunErrorNumber != 0) {
		outcome = "stopped by run-time error " + std::to_string(rtl::RunErrorNumber);
	} else if (code == 255 && outcome.empty()) {
		outcome = "ended by Ctrl-Break";
	} else if (outcome.empty()) {
		outcome = code == 0 ? "done" : "ended";
	}
	LogLine(code == 0 ? LogMark::Event : LogMark::Failure,
	        outcome + ", exit code " + std::to_string(code));
	platform::CloseLog();
}

// The value of a setting such as KORVEL_LOG, whole (a host path may be longer than a DOS
// variable holds).
std::string LogSetting(std::string_view name = "KORVEL_LOG")
{
	const std::string prefix = std::string(name) + "=";
	for (const std::string &entry : platform::Environment()) {
		if (entry.rfind(prefix, 0) == 0) {
			return entry.substr(prefix.size());
		}
	}
	// An unset variable and an empty one look alike to OpenRunLog, which then turns to home_log.
	return {};
}

std::string Lower(std::string_view text)
{
	std::string out(text);
	for (char &c : out) {
		if (c >= 'A' && c <= 'Z') {
			c = static_cast<char>(c - 'A' + 'a');
		}
	}
	return out;
}

} // namespace

std::string OlderGeneration(std::string_view log_name)
{
	std::string old(log_name);
	// A name ending in 1 would otherwise be its own older generation: run.log gives run.lo1, but
	// run.lo1 gives run.lo11.
	if (old.empty() || old.back() == '1' || old.back() == '/') {
		return old + "1";
	}
	old.back() = '1';
	return old;
}

std::string ShownPath(const String255 &dos_path)
{
	const std::string shown = dos_path.str();
	const dos::Result<std::string> host = dos::HostPathOf(dos_path.view());
	if (!host.ok()) {
		return shown;
	}
	// Only the comparison drops the drive: C:\FIDO becomes /FIDO, which matches the host path
	// /fido, so the path is shown without parentheses.
	std::string plain = shown.size() >= 2 && shown[1] == ':' ? shown.substr(2) : shown;
	for (char &c : plain) {
		if (c == '\\') {
			c = '/';
		}
	}
	return Lower(plain) == Lower(host.value) ? shown : shown + " (" + host.value + ")";
}

String255 CurrentDosDir()
{
	const uint8_t drive = dos::GetCurrentDrive();
	const dos::Result<std::string> dir = dos::GetCurrentDirectory(0);
	String255 path(std::string(1, static_cast<char>('A' + drive)) + ":\\");
	// When the directory cannot be read, the drive's root stands in for it.
	return dir.ok() ? path + String255(dir.value) : path;
}

void OpenRunLog(const String255 &home_log, std::string_view version, std::string_view mode)
{
	const std::string setting = LogSetting();
	std::string host_path;
	if (Lower(setting) == "off") {
		return;
	}
	if (!setting.empty()) {
		host_path = setting;
		LogShown = host_path;
	} else if (!home_log.empty()) {
		const dos::Result<std::string> host = dos::HostPathOf(home_log.view());
		LogShown = ShownPath(home_log);
		if (!host.ok()) {
			SayLogLost(platform::LogFault::NoDirectory);
			return;
		}
		host_path = host.value;
	} else {
		return;
	}
	// KORVEL_LOG_ROTATE=off leaves the rotation to another tool, such as logrotate.
	const uint64_t rotate_bytes =
	    Lower(LogSetting("KORVEL_LOG_ROTATE")) == "off" ? 0 : LogRotateBytes;
	const platform::LogFault fault =
	    platform::OpenLog(host_path, OlderGeneration(host_path), rotate_bytes);
	if (fault != platform::LogFault::None) {
		SayLogLost(fault);
		return;
	}
	LogLine(LogMark::Event, "korvel " + std::string(version) + ", " + std::string(mode) +
	                            ", in " + ShownPath(CurrentDosDir()));
	// Registered only after a successful open, so a run that keeps no log gets no closing line.
	rtl::AddExitProc(&WriteClosingLine);
}

bool RunLogged()
{
	return platform::LogIsOpen();
}

void LogLine(LogMark mark, std::string_view text)
{
	if (!platform::LogIsOpen()) {
		return;
	}
	// The screen's indent of a reason or warning is no part of its text.
	text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
	std::string line;
	line.reserve(text.size() + 40);
	line += static_cast<char>(mark);
	line += ' ';
	// The stamp is taken here, so a gathered line carries the time it was said, not the time it
	// was written.
	line += platform::LogStamp();
	line += " [";
	line += std::to_string(platform::ProcessId());
	line += "] ";
	// One line is one line: a line end inside the text would let a reader take the rest
	// for a line of its own.
	for (const char c : text) {
		line += c == '\n' || c == '\r' ? ' ' : c;
	}
	line += '\n';
	if (Gathering) {
		Gathered += line;
		return;
	}
	const platform::LogFault fault = platform::AppendLog(line);
	if (fault != platform::LogFault::None) {
		SayLogLost(fault);
	}
}

void GatherLogLines()
{
	Gathering = true;
}

void WriteGatheredLines()
{
	Gathering = false;
	if (Gathered.empty()) {
		return;
	}
	const std::string lines = std::move(Gathered);
	// A moved-from string may still hold something; emptying it lets the next gathered block start
	// from nothing.
	Gathered.clear();
	if (!platform::LogIsOpen()) {
		return;
	}
	const platform::LogFault fault = platform::AppendLog(lines);
	if (fault != platform::LogFault::None) {
		SayLogLost(fault);
	}
}

void SetRunOutcome(std::string_view outcome)
{
	Outcome = outcome;
}
