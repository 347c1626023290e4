// The lines of KORVEL.REF and KORVEL.LAT, inbound files a run remembers: a name, a size
// and a packed date and time; any other line is passed over.
#include "auto/seen.h"

#include <gtest/gtest.h>

namespace
{

TEST(SeenLine, ReadBackAsWritten)
{
	SeenFile f;
	f.name = String255("NODEDIFF.Z41");
	f.size = 4294967295u;
	f.date_time = 1479017600u;
	EXPECT_EQ(SeenLine(f), "NODEDIFF.Z41 4294967295 1479017600");
	SeenFile back;
	ASSERT_TRUE(ParseSeenLine(SeenLine(f).view(), back));
	EXPECT_EQ(back.name, f.name);
	EXPECT_EQ(back.size, f.size);
	EXPECT_EQ(back.date_time, f.date_time);
}

TEST(SeenLine, OtherFormsArePassedOver)
{
	for (const char *line :
	     {"", "NODEDIFF.Z41", "NODEDIFF.Z41 12", "NODEDIFF.Z41 12 34 56", " NODEDIFF.Z41 12 34",
	      "NODEDIFF.Z41  12 34", "NODEDIFF.Z41 -1 34", "NODEDIFF.Z41 +1 34",
	      "NODEDIFF.Z41 4294967296 34", "NODEDIFF.Z41 12 34\r", "C:\\IN\\X.Z41 12 34",
	      "*.* 12 34", "VERYLONGNAME.ZIP 12 34", "A\tB 12 34"}) {
		SeenFile f;
		EXPECT_FALSE(ParseSeenLine(line, f)) << line;
	}
}

} // namespace
