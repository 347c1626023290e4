// The text console over the emulated screen. Every console write goes into video memory at
// the cursor, as the DOS console does, and out to standard error: as plain text lines, or,
// on a terminal, drawn with escapes so that the terminal shows the screen. Direct video
// writes reach a terminal through Flush, which compares video memory to a shadow of what the
// terminal shows and draws the rows that differ.
#include "platform/crt/crt.h"

#include "platform/host/file_system.h"
#include "platform/machine/machine.h"
#include "platform/rtl/rtl.h"

#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace crt
{
namespace
{

constexpr int cell_bytes = 2;
constexpr int row_bytes = ScreenColumns * cell_bytes;
constexpr int screen_bytes = ScreenRows * row_bytes;
constexpr uint8_t default_attr = 0x07;

volatile std::sig_atomic_t break_requested = 0;
// Set while a step that must not be cut short runs: output leaves the break pending.
bool break_held = false;

void WriteToDescriptor(int fd, std::string_view bytes)
{
	// Where it cannot go, nowhere shows it; the screen itself still holds it.
	platform::WriteAllToHost(fd, bytes);
}

void WriteToStandardError(std::string_view bytes)
{
	WriteToDescriptor(2, bytes);
}

void WriteToStandardOutput(std::string_view bytes)
{
	WriteToDescriptor(1, bytes);
}

// Where the console's bytes go, and how.
struct Stream {
	OutputSink sink;
	bool terminal = false;
	bool colour = true;
};

// A terminal is drawn on, unless TERM=dumb or NO_COLOR asks for plain text.
bool DrawnTerminal(int fd)
{
	const char *term = std::getenv("TERM");
	const char *no_color = std::getenv("NO_COLOR");
	return platform::IsHostTerminal(fd) && (term == nullptr || std::strcmp(term, "dumb") != 0) &&
	       (no_color == nullptr || *no_color == '\0');
}

struct Console {
	int x = 0; // 0-based cursor
	int y = 0;
	uint8_t attr = default_attr;
	OutputSink sink = WriteToStandardError;
	bool terminal = false;
	bool colour = true;
	// What the terminal shows, cell for cell, while it has not scrolled since the last
	// clear; the rows of video memory that differ from it are drawn by Flush.
	std::array<uint8_t, screen_bytes> shadow{};
	bool scrolled = false;
	int shown_attr = -1; // the colours last sent to the terminal, -1 unknown
	std::string dump_path;
	std::string out; // bytes for the sink, sent at the end of each operation
	// Plain lines to the journal: each line begins with its priority, <3> for a light-red
	// failure line, <4> for a warning.
	bool priorities = false;
	bool line_start = true;
	bool warning_line = false;
	// Reports on a stream of their own (standard output), failures on the console's.
	bool reports_apart = false;
	bool failures = false;
	Stream failure_stream;
	Stream report_stream;
};

Console console;

uint8_t *Cells()
{
	return machine::Memory() + machine::Linear(machine::ScreenSegment(), 0);
}

void Emit()
{
	if (!console.out.empty()) {
		if (console.sink) {
			console.sink(console.out);
		}
		console.out.clear();
	}
}

void MoveTerminalCursor(int column0, int row0)
{
	console.out += "\x1b[" + std::to_string(row0 + 1) + ";" + std::to_string(column0 + 1) + "H";
}

// ANSI colour numbers of the eight DOS colours.
constexpr std::array<int, 8> ansi_of = {0, 4, 2, 6, 1, 5, 3, 7};

void ShowAttr(uint8_t attr)
{
	if (!console.colour || console.shown_attr == attr) {
		return;
	}
	const int fg = attr & 0x0F;
	const int bg = attr >> 4;
	const int fg_code = fg < 8 ? 30 + ansi_of[static_cast<std::size_t>(fg)]
	                           : 90 + ansi_of[static_cast<std::size_t>(fg - 8)];
	const int bg_code = bg < 8 ? 40 + ansi_of[static_cast<std::size_t>(bg)]
	                           : 100 + ansi_of[static_cast<std::size_t>(bg - 8)];
	console.out += "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
	console.shown_attr = attr;
}

// Draws the rows of video memory that differ from the shadow at their places, as long as
// the terminal's rows are still the screen's rows, and puts the cursor back.
void DrawDirectChanges()
{
	uint8_t *cells = Cells();
	bool drawn = false;
	for (int row = 0; row < ScreenRows; ++row) {
		const int base = row * row_bytes;
		if (std::memcmp(cells + base, console.shadow.data() + base, row_bytes) == 0) {
			continue; // most rows are as drawn
		}
		int first = -1;
		int last = -1;
		for (int col = 0; col < ScreenColumns; ++col) {
			const int at = base + col * cell_bytes;
			if (std::memcmp(cells + at, console.shadow.data() + at, cell_bytes) != 0) {
				if (first < 0) {
					first = col;
				}
				last = col;
			}
		}
		if (first < 0) {
			continue;
		}
		if (console.terminal && !console.scrolled) {
			MoveTerminalCursor(first, row);
			for (int col = first; col <= last; ++col) {
				const int at = base + col * cell_bytes;
				ShowAttr(cells[at + 1]);
				console.out += Cp437ToUtf8(cells[at]);
			}
			drawn = true;
		}
		std::memcpy(console.shadow.data() + base, cells + base, row_bytes);
	}
	if (drawn) {
		MoveTerminalCursor(console.x, console.y);
	}
}

void ScrollUp()
{
	uint8_t *cells = Cells();
	std::memmove(cells, cells + row_bytes, screen_bytes - row_bytes);
	std::memmove(console.shadow.data(), console.shadow.data() + row_bytes,
	             screen_bytes - row_bytes);
	for (int col = 0; col < ScreenColumns; ++col) {
		const int at = screen_bytes - row_bytes + col * cell_bytes;
		cells[at] = ' ';
		cells[at + 1] = console.attr;
		console.shadow[static_cast<std::size_t>(at)] = ' ';
		console.shadow[static_cast<std::size_t>(at) + 1] = console.attr;
	}
	console.scrolled = true;
}

void LineFeed()
{
	if (console.y < ScreenRows - 1) {
		++console.y;
	} else {
		ScrollUp();
	}
}

void PutChar(uint8_t c)
{
	switch (c) {
	case 0x07: // bell
		if (console.terminal) {
			console.out += '\a';
		}
		return;
	case 0x08: // backspace: the cursor moves left, nothing is erased
		if (console.x > 0) {
			--console.x;
			if (console.terminal) {
				console.out += '\b';
			}
		}
		return;
	case 0x0D:
		console.x = 0;
		if (console.terminal) {
			console.out += '\r';
		}
		return;
	case 0x0A: // down a row; the column stays
		LineFeed();
		console.out += '\n';
		console.line_start = true;
		console.warning_line = false;
		if (console.terminal && console.x > 0) {
			console.out += "\r\x1b[" + std::to_string(console.x) + "C";
		}
		return;
	default:
		break;
	}
	if (console.line_start && console.priorities && !console.terminal &&
	    (!console.reports_apart || console.failures)) {
		if (console.warning_line) {
			console.out += "<4>";
		} else if ((console.attr & 0x0F) == LightRed) {
			console.out += "<3>";
		}
	}
	console.line_start = false;
	const int at = console.y * row_bytes + console.x * cell_bytes;
	uint8_t *cells = Cells();
	cells[at] = c;
	cells[at + 1] = console.attr;
	console.shadow[static_cast<std::size_t>(at)] = c;
	console.shadow[static_cast<std::size_t>(at) + 1] = console.attr;
	if (console.terminal) {
		ShowAttr(console.attr);
	}
	console.out += Cp437ToUtf8(c);
	if (++console.x == ScreenColumns) {
		console.x = 0;
		LineFeed();
		if (console.terminal) {
			console.out += "\r\n";
		}
	}
}

void ActOnBreak()
{
	if (break_requested == 0 || break_held) {
		return;
	}
	break_requested = 0;
	for (const char c : std::string_view("^C\r\n")) {
		PutChar(static_cast<uint8_t>(c));
	}
	Flush();
	rtl::Terminate(255);
}

void AtEnd()
{
	if (!console.dump_path.empty()) {
		const std::string text = ScreenDumpText();
		if (std::FILE *f = std::fopen(console.dump_path.c_str(), "wb"); f != nullptr) {
			std::fwrite(text.data(), 1, text.size(), f);
			std::fclose(f);
		}
	}
	if (console.terminal) {
		DrawDirectChanges();
		if (console.colour) {
			console.out += "\x1b[0m";
			console.shown_attr = -1;
		}
		if (console.x > 0) {
			console.out += "\r\n"; // the shell's prompt on a line of its own
		}
		Emit();
	}
}

} // namespace

void Init()
{
	const char *dump = std::getenv("KORVEL_SCREEN_DUMP");
	console.dump_path = dump != nullptr ? dump : "";
	// A relative name is taken in the start directory: the host's current directory
	// follows the program's changes of directory.
	if (!console.dump_path.empty() && console.dump_path.front() != '/') {
		if (const std::string cwd = platform::HostCurrentDirectory(); !cwd.empty()) {
			console.dump_path = cwd + "/" + console.dump_path;
		}
	}
	BindOutput(WriteToStandardError, DrawnTerminal(2), true);
	rtl::AddExitProc(AtEnd);
}

void MarkLinePriorities(bool on)
{
	console.priorities = on;
}

void NextLineIsWarning()
{
	console.warning_line = true;
}

void SendReportsToStandardOutput()
{
	Emit();
	console.failure_stream = Stream{console.sink, console.terminal, console.colour};
	console.report_stream = Stream{WriteToStandardOutput, DrawnTerminal(1), true};
	console.reports_apart = true;
	console.failures = false;
	console.sink = console.report_stream.sink;
	console.terminal = console.report_stream.terminal;
	console.colour = console.report_stream.colour;
	console.shown_attr = -1;
}

void FailureLines(bool on)
{
	if (!console.reports_apart || console.failures == on) {
		return;
	}
	Emit();
	if (console.terminal && console.colour && console.shown_attr >= 0) {
		console.out += "\x1b[0m"; // the stream left keeps no colour of ours
		Emit();
	}
	const Stream &to = on ? console.failure_stream : console.report_stream;
	console.failures = on;
	console.sink = to.sink;
	console.terminal = to.terminal;
	console.colour = to.colour;
	console.shown_attr = -1;
}

void BindOutput(OutputSink sink, bool is_terminal, bool colour)
{
	console.sink = std::move(sink);
	console.terminal = is_terminal;
	console.colour = colour;
	console.scrolled = false;
	console.shown_attr = -1;
	console.out.clear();
	std::memcpy(console.shadow.data(), Cells(), screen_bytes);
}

void ResetForTests()
{
	console.x = 0;
	console.y = 0;
	console.attr = default_attr;
	console.dump_path.clear();
	break_requested = 0;
	break_held = false;
	console.priorities = false;
	console.line_start = true;
	console.warning_line = false;
	console.reports_apart = false;
	console.failures = false;
	BindOutput(WriteToStandardError, false, true);
}

void Write(std::string_view text)
{
	ActOnBreak();
	if (rtl::PendingIoError() != 0) {
		return;
	}
	DrawDirectChanges();
	for (const char c : text) {
		PutChar(static_cast<uint8_t>(c));
	}
	Flush();
}

void WriteLn(std::string_view text)
{
	std::string line(text);
	line += "\r\n";
	Write(line);
}

void WriteNumber(long value)
{
	Write(std::to_string(value));
}

void TextColor(uint8_t colour)
{
	console.attr = static_cast<uint8_t>((console.attr & 0xF0) | (colour & 0x0F));
}

void TextBackground(uint8_t colour)
{
	console.attr = static_cast<uint8_t>((console.attr & 0x0F) | ((colour & 0x0F) << 4));
}

uint8_t TextAttr()
{
	return console.attr;
}

void ClrScr()
{
	uint8_t *cells = Cells();
	for (int at = 0; at < screen_bytes; at += cell_bytes) {
		cells[at] = ' ';
		cells[at + 1] = console.attr;
	}
	std::memcpy(console.shadow.data(), cells, screen_bytes);
	console.x = 0;
	console.y = 0;
	console.scrolled = false;
	if (console.terminal) {
		console.shown_attr = -1;
		ShowAttr(console.attr);
		console.out += "\x1b[2J\x1b[H";
		Emit();
	}
}

void GotoXY(int column, int row)
{
	if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) {
		return;
	}
	console.x = column - 1;
	console.y = row - 1;
	if (console.terminal && !console.scrolled) {
		MoveTerminalCursor(console.x, console.y);
		Emit();
	}
}

int WhereX()
{
	return console.x + 1;
}
int WhereY()
{
	return console.y + 1;
}

void Flush()
{
	DrawDirectChanges();
	Emit();
}

std::string ScreenDumpText()
{
	const uint8_t *cells = Cells();
	std::string text;
	for (int row = 0; row < ScreenRows; ++row) {
		for (int col = 0; col < ScreenColumns; ++col) {
			text += Cp437ToUtf8(cells[row * row_bytes + col * cell_bytes]);
		}
		text += '\n';
	}
	static constexpr char hex[] = "0123456789ABCDEF";
	for (int row = 0; row < ScreenRows; ++row) {
		for (int col = 0; col < ScreenColumns; ++col) {
			const uint8_t a = cells[row * row_bytes + col * cell_bytes + 1];
			text += hex[a >> 4];
			text += hex[a & 0x0F];
		}
		text += '\n';
	}
	text +=
	    "cursor " + std::to_string(console.x + 1) + " " + std::to_string(console.y + 1) + "\n";
	return text;
}

void RequestBreak()
{
	break_requested = 1;
}

bool BreakPending()
{
	return break_requested != 0;
}

void HoldBreak()
{
	break_held = true;
}

void ReleaseBreak()
{
	break_held = false;
	ActOnBreak();
}

} // namespace crt
