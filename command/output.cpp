// Output on handle 1 with CR LF line ends, errors included, as DOS's interpreter writes
// them (so that >NUL silences both); input from handle 0.
#include "command/shell.h"

namespace
{

constexpr uint16_t StdIn = 0;
constexpr uint16_t StdOut = 1;

} // namespace

void Say(std::string_view text)
{
	// Nobody reading is no reason to stop: the command's own outcome still counts.
	(void)dos::Write(StdOut, text.data(), static_cast<uint32_t>(text.size()));
}

void SayLine(std::string_view text)
{
	std::string line(text);
	line += "\r\n";
	Say(line);
}

int ReadKey()
{
	uint8_t c = 0;
	const dos::Result<uint32_t> r = dos::Read(StdIn, &c, 1);
	return r.ok() && r.value == 1 ? c : -1;
}

std::string_view ErrorText(dos::Error error)
{
	switch (error) {
	case dos::Error::FileNotFound:
	case dos::Error::NoMoreFiles:
		return "File not found";
	case dos::Error::PathNotFound:
		return "Path not found";
	case dos::Error::TooManyOpenFiles:
		return "Too many open files";
	case dos::Error::AccessDenied:
		return "Access denied";
	case dos::Error::InvalidDrive:
		return "Invalid drive";
	case dos::Error::CurrentDirectory:
		return "Attempt to remove current directory";
	case dos::Error::NotSameDevice:
		return "Not same device";
	case dos::Error::InsufficientMemory:
		return "Insufficient memory";
	default:
		break;
	}
	const uint16_t n = dos::ToNumber(error);
	if (n >= dos::ToNumber(dos::Error::CriticalBase)) {
		switch (
		    static_cast<dos::CriticalCode>(n - dos::ToNumber(dos::Error::CriticalBase))) {
		case dos::CriticalCode::WriteProtected:
			return "Write protect error";
		case dos::CriticalCode::DriveNotReady:
			return "Not ready error";
		case dos::CriticalCode::ReadFault:
			return "Read fault error";
		case dos::CriticalCode::WriteFault:
			return "Write fault error";
		default:
			break;
		}
	}
	return "General failure";
}

std::string JoinDos(std::string_view dir, std::string_view name)
{
	std::string out(dir);
	if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':') {
		out += '\\';
	}
	out += name;
	return out;
}
