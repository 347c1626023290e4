#include "driver/banner.h"

#include "driver/video.h"
#include "platform/crt/crt.h"

#include <string>

static_assert(NoticeText.size() == 63, "the notice fills its 63 characters");

namespace
{

// Code page 437 box drawing characters of the frame.
constexpr char DownRight = '\xDA';
constexpr char DownLeft = '\xBF';
constexpr char UpRight = '\xC0';
constexpr char UpLeft = '\xD9';
constexpr char Horizontal = '\xC4';
constexpr char Vertical = '\xB3';

constexpr uint8_t EdgeLight = 0x19;  // light blue on blue: top and left edges
constexpr uint8_t EdgeDark = 0x10;   // black on blue: right and bottom edges
constexpr uint8_t TitleAttr = 0x1F;  // white on blue
constexpr uint8_t NoticeAttr = 0x1B; // light cyan on blue

constexpr int InnerWidth = 77;

// count copies of c
String255 Chars(char c, int count = 1)
{
	return String255(std::string(static_cast<std::size_t>(count), c));
}

} // namespace

void ShowBanner(const String255 &Title)
{
	crt::TextBackground(crt::Black);
	crt::TextColor(crt::LightGray);
	crt::ClrScr();

	WriteAt(Chars(DownRight) + Chars(Horizontal, InnerWidth), 1, 1, EdgeLight);
	WriteAt(Chars(DownLeft), 1, 79, EdgeDark);
	for (int row = 2; row <= 4; ++row) {
		WriteAt(Chars(Vertical) + Chars(' ', InnerWidth), row, 1, EdgeLight);
		WriteAt(Chars(Vertical), row, 79, EdgeDark);
	}
	WriteAt(Chars(UpRight), 5, 1, EdgeLight);
	WriteAt(Chars(Horizontal, InnerWidth) + Chars(UpLeft), 5, 2, EdgeDark);

	WriteAt(Title, 2, 3, TitleAttr);
	WriteAt(VersionText, 2, 78 - static_cast<int>(VersionText.size()), TitleAttr);
	WriteAt(NoticeText, 4, 10, NoticeAttr);

	crt::GotoXY(1, 7);
	crt::Flush();
}
