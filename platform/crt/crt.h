// The text console over the 80 x 25 cell screen in video memory: colours, cursor,
// scrolling and clearing. It is shown on standard error: drawn in colour when that is a
// terminal, as plain lines otherwise. Console output is silent while an I/O error is
// pending, and a Ctrl-Break seen since the last output ends the program (exit code 255)
// after writing "^C" and a line end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace crt
{

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// Colour numbers of the console.
enum Colour : uint8_t {
	Black = 0,
	Blue = 1,
	Green = 2,
	Cyan = 3,
	Red = 4,
	Magenta = 5,
	Brown = 6,
	LightGray = 7,
	DarkGray = 8,
	LightBlue = 9,
	LightGreen = 10,
	LightCyan = 11,
	LightRed = 12,
	LightMagenta = 13,
	Yellow = 14,
	White = 15,
};

// Binds the console to the screen and standard error; run once at start-up.
void Init();

void Write(std::string_view text);
void WriteLn(std::string_view text = {});
void WriteNumber(long value); // decimal, a minus sign when negative
void TextColor(uint8_t colour);
void TextBackground(uint8_t colour);
uint8_t TextAttr();
// Blanks in the current colours everywhere, the cursor to column 1, row 1.
void ClrScr();
void GotoXY(int column, int row); // 1-based
int WhereX();
int WhereY();
// Shows what the screen holds now (direct video writes included).
void Flush();

// The screen as the dump shows it: 25 lines of 80 characters (code page 437 as UTF-8),
// 25 lines of 160 hexadecimal digits (the attribute of each cell), "cursor X Y".
std::string ScreenDumpText();

// Code page 437 character to UTF-8.
std::string Cp437ToUtf8(uint8_t c);

// Ctrl-Break: the host's interrupt signal sets this; the next console output acts on it.
// Safe to call from a signal handler.
void RequestBreak();
bool BreakPending();
// Holds a break back for a step that must not be cut short (an edition renamed into place
// and the files it supersedes deleted): console output meanwhile does not act on it. The
// release acts on a break that came meanwhile at once. Not nested.
void HoldBreak();
void ReleaseBreak();

// Lines of the plain form (standard error no terminal) begin with their priority for the
// journal: "<3>" when the line's first character is light red (a failure), "<4>" for a
// line NextLineIsWarning announced; others as they are. Set when standard error is the
// journal.
void MarkLinePriorities(bool on);
// The next line written is a warning (light red on the screen all the same).
void NextLineIsWarning();

// For a program whose reports are its output: the console's text goes to standard output
// (drawn when that is a terminal, as Init decides for standard error), and between
// FailureLines(true) and FailureLines(false) to standard error, for failures and warnings.
void SendReportsToStandardOutput();
void FailureLines(bool on);

// Where the console shows itself. Init binds standard error, drawn for a terminal when it
// is one (TERM=dumb or NO_COLOR: plain lines there too); tests bind a sink of their own. With is_terminal the screen is drawn with cursor
// and (when colour is true) colour escapes; otherwise the console's text goes out as plain
// lines.
using OutputSink = std::function<void(std::string_view bytes)>;
void BindOutput(OutputSink sink, bool is_terminal, bool colour);

// Console state back to its start (cursor 1,1, light grey on black, no break, no screen
// dump, output bound to standard error as plain lines), for tests.
void ResetForTests();

} // namespace crt
