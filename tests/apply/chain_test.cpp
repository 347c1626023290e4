#include "apply/chain.h"
#include "apply/first_line.h"
#include "fileutil/strings.h"

#include <gtest/gtest.h>

namespace
{

TEST(Chain, AgeFromTheFirstLineOrdersAcrossTheYearsEnd)
{
	const int32_t december = AgeOfFirstLine(
	    ";A Net Nodelist for Friday, December 28, 2029 -- Day number 362 : 1", 1);
	const int32_t january =
	    AgeOfFirstLine(";A Net Nodelist for Friday, January 4, 2030 -- Day number 004 : 1", 1);
	EXPECT_EQ(december, 2029362);
	EXPECT_EQ(january, 2030004);
	EXPECT_LT(december, january);
	// No year: year 0; no day number: the one the file name gives.
	EXPECT_EQ(AgeOfFirstLine(";A Nodelist -- Day number 77 : 12345", 5), 77);
	EXPECT_EQ(AgeOfFirstLine(";A Nodelist 12345 for 1979", 5), 5);
}

// Both programs stop a nodediff that leads back only where both ages hold a year: a day
// number alone starts again each year.
TEST(Chain, LeadsBackOnlyBetweenDatedEditions)
{
	struct Case {
		int32_t from, to;
		bool back;
	} cases[] = {
	    {2029362, 2030004, false}, {2030004, 2029362, true}, {2029362, 2029362, true},
	    {362, 4, false},           {2029362, 4, false},      {362, 2029004, false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(LeadsBack(c.from, c.to), c.back) << c.from << " to " << c.to;
	}
}

// Nothing older replaces a newer edition: newer only where both ages hold a year, and
// the same age is no newer (the same edition written again).
TEST(Chain, NewerOnlyBetweenDatedEditions)
{
	struct Case {
		int32_t age, than;
		bool newer;
	} cases[] = {
	    {2025353, 2024353, true}, {2024353, 2025353, false}, {2025353, 2025353, false},
	    {2026004, 2025360, true}, {353, 346, false},         {2025353, 346, false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(IsNewer(c.age, c.than), c.newer) << c.age << " than " << c.than;
	}
	EXPECT_TRUE(HasBareLineFeeds(";A Nodelist -- Day number 346 : 1\n,1,Node"));
	EXPECT_FALSE(HasBareLineFeeds(";A Nodelist -- Day number 346 : 1"));
}

TEST(Chain, InDirectory)
{
	EXPECT_EQ(InDirectory("", "NODELIST.341"), "NODELIST.341");
	EXPECT_EQ(InDirectory("NL", "NODELIST.341"), "NL\\NODELIST.341");
	EXPECT_EQ(InDirectory("C:\\", "NODELIST.341"), "C:\\NODELIST.341");
	EXPECT_EQ(InDirectory("D:", "NODELIST.341"), "D:NODELIST.341");
}

TEST(FirstLine, WhatANodediffNeedsIsNamedByDayAndYear)
{
	EXPECT_EQ(NeedsText("C:\\FIDO\\!99\\1\\NODEDIFF.353",
	                    ";A Net Nodelist for Friday, December 12, 2025 -- Day number 346 : 1"),
	          "NODEDIFF.353 needs the edition of day 346 of 2025");
	EXPECT_EQ(NeedsText("NODEDIFF.353", ";A Nodelist -- Day number 46 : 1"),
	          "NODEDIFF.353 needs the edition of day 046");
	EXPECT_EQ(NeedsText("NODEDIFF.353", ";A Nodelist"),
	          "NODEDIFF.353 needs an edition that is not here");
}

} // namespace
