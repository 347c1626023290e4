// The calendar of editions: day numbers of the year, and the date and weekday of a day.
#pragma once

namespace nlgen
{

struct Date {
	int year, month, day, day_of_year, weekday; // weekday 0 = Sunday
};

int DaysInYear(int year);
// The date of a day of the year (1 = 1 January).
Date DateOf(int year, int day_of_year);
// The date the number of days after a date.
Date DateAfter(const Date &d, int days);

} // namespace nlgen
