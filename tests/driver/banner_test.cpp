// The banner, cell for cell and attribute for attribute, as the screen dump shows it.
#include "driver/banner.h"
#include "driver/video.h"
#include "platform/crt/crt.h"
#include "platform/machine/machine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The banner is drawn into the emulated screen, read back as a text dump and compared row by row
// with a screen built separately from runs of cells. This is done for three pairs of adapter and
// mode, with the same cells expected in each. The video settings are shared by the whole process,
// so the fixture saves them and puts them back, and InitVideo follows each change.
constexpr const char *Title = "Korvel - Briskel Professional Nodediff Applier";

struct Screen {
	std::vector<std::string> text;  // 25 lines of UTF-8
	std::vector<std::string> attrs; // 25 lines of 160 hexadecimal digits
	std::string cursor;
};

Screen Dump()
{
	Screen s;
	std::istringstream in(crt::ScreenDumpText());
	std::string line;
	// The row count is tested before the read: the other way round, the 26th read would swallow
	// the first attribute line. A short dump leaves fewer lines, which the test checks before
	// indexing.
	for (int i = 0; i < 25 && std::getline(in, line); ++i) {
		s.text.push_back(line);
	}
	for (int i = 0; i < 25 && std::getline(in, line); ++i) {
		s.attrs.push_back(line);
	}
	std::getline(in, s.cursor);
	return s;
}

// The expected screen, built from runs of cells: rows and columns 1-based, a run is either
// one character repeated or a text.
class Expected
{
public:
	// Starts as 80 blanks a row in light grey on black, so cells the banner does not set are
	// checked as cleared.
	Expected() : chars_(25, std::string(80, ' ')), attrs_(25, std::vector<uint8_t>(80, 0x07)) {}
	void Fill(int row, int first, int last, char c, uint8_t attr)
	{
		for (int col = first; col <= last; ++col) {
			Set(row, col, c, attr);
		}
	}
	void Text(int row, int first, const std::string &text, uint8_t attr)
	{
		for (std::size_t i = 0; i < text.size(); ++i) {
			Set(row, first + static_cast<int>(i), text[i], attr);
		}
	}
	std::string TextLine(int row) const
	{
		std::string line;
		// Cells hold code page 437 bytes, and a frame character takes several bytes in UTF-8, so
		// conversion waits until the line is read out.
		for (char c : chars_[static_cast<std::size_t>(row - 1)]) {
			line += crt::Cp437ToUtf8(static_cast<uint8_t>(c));
		}
		return line;
	}
	std::string AttrLine(int row) const
	{
		static const char *digits = "0123456789ABCDEF";
		std::string line;
		for (uint8_t a : attrs_[static_cast<std::size_t>(row - 1)]) {
			// High digit first, so 0x19 reads "19" and 80 cells give the 160 digits of a dump
			// line.
			line += digits[a >> 4];
			line += digits[a & 15];
		}
		return line;
	}

private:
	// Rows must be 1 to 25 and columns 1 to 80; row 1, column 1 is stored at index 0, 0.
	void Set(int row, int col, char c, uint8_t attr)
	{
		chars_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = c;
		attrs_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = attr;
	}
	std::vector<std::string> chars_;
	std::vector<std::vector<uint8_t>> attrs_;
};

// The frame is 79 columns wide and leaves column 80 blank. Its fills come before the texts, which
// overwrite the blanks inside.
Expected Banner()
{
	Expected e;
	e.Fill(1, 1, 1, '\xDA', 0x19);
	e.Fill(1, 2, 78, '\xC4', 0x19);
	e.Fill(1, 79, 79, '\xBF', 0x10);
	for (int row = 2; row <= 4; ++row) {
		e.Fill(row, 1, 1, '\xB3', 0x19);
		e.Fill(row, 2, 78, ' ', 0x19);
		e.Fill(row, 79, 79, '\xB3', 0x10);
	}
	e.Fill(5, 1, 1, '\xC0', 0x19);
	e.Fill(5, 2, 78, '\xC4', 0x10);
	e.Fill(5, 79, 79, '\xD9', 0x10);
	e.Text(2, 3, Title, 0x1F);
	e.Text(2, 72, "v1.38a", 0x1F);
	e.Text(4, 10, NoticeText.str(), 0x1B);
	return e;
}

class BannerTest : public ::testing::Test
{
protected:
	void SetUp() override { saved_ = machine::Video(); }
	void TearDown() override
	{
		// The settings go back before InitVideo runs, so that it works from the restored ones.
		machine::Video() = saved_;
		InitVideo();
	}
	machine::VideoSettings saved_;
};

TEST_F(BannerTest, DrawsTheFramedBannerOverACleanScreen)
{
	struct Case {
		machine::Adapter adapter;
		uint8_t mode;
	};
	for (const Case c : {Case{machine::Adapter::Vga, 3}, Case{machine::Adapter::Mda, 7},
	                     Case{machine::Adapter::Cga, 3}}) {
		machine::Video().adapter = c.adapter;
		machine::Video().mode = c.mode;
		InitVideo();
		// Leftovers in other colours that the banner's clearing must remove.
		crt::TextBackground(crt::Red);
		crt::TextColor(crt::Yellow);
		crt::ClrScr();
		crt::GotoXY(5, 20);
		WriteAt("old text", 20, 5, 0x4E);

		// Reset after the leftovers are written, so the count checked at the end belongs to
		// ShowBanner alone.
		machine::ResetCounters();
		ShowBanner(Title);

		const Screen s = Dump();
		const Expected e = Banner();
		ASSERT_EQ(s.text.size(), 25u);
		ASSERT_EQ(s.attrs.size(), 25u);
		for (int row = 1; row <= 25; ++row) {
			const auto i = static_cast<std::size_t>(row - 1);
			EXPECT_EQ(s.text[i], e.TextLine(row))
			    << "mode " << int{c.mode} << " row " << row;
			EXPECT_EQ(s.attrs[i], e.AttrLine(row))
			    << "mode " << int{c.mode} << " row " << row;
		}
		EXPECT_EQ(s.cursor, "cursor 1 7");
		EXPECT_EQ(crt::WhereX(), 1);
		EXPECT_EQ(crt::WhereY(), 7);
		EXPECT_EQ(crt::TextAttr(), 0x07);
		// A row is 80 cells of two bytes: row 2 starts at 160 and column 3 is 4 bytes on, at 164,
		// where the title begins.
		EXPECT_EQ(machine::Peek(VideoSegment, 2 * 160 - 160 + 4), 'K'); // row 2, column 3
		EXPECT_EQ(machine::SnowyStores(), 0u);
	}
}

} // namespace
