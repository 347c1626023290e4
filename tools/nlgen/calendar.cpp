// Day numbers, dates and weekdays of the proleptic Gregorian calendar.
#include "tools/nlgen/calendar.h"

namespace nlgen
{

namespace
{

bool IsLeap(int year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long DaysFromCivil(int y, int m, int d)
{
	y -= m <= 2;
	const long era = (y >= 0 ? y : y - 399) / 400;
	const long yoe = y - era * 400;
	const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + doe - 719468;
}

} // namespace

int DaysInYear(int year)
{
	return IsLeap(year) ? 366 : 365;
}

Date DateOf(int year, int day_of_year)
{
	static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	Date d{year, 1, day_of_year, day_of_year, 0};
	for (int m = 0; m < 12; ++m) {
		const int len = kMonthDays[m] + (m == 1 && IsLeap(year) ? 1 : 0);
		if (d.day <= len) {
			d.month = m + 1;
			break;
		}
		d.day -= len;
	}
	const long days = DaysFromCivil(year, d.month, d.day);
	d.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
	return d;
}

Date DateAfter(const Date &d, int days)
{
	int year = d.year;
	int doy = d.day_of_year + days;
	while (doy > DaysInYear(year)) {
		doy -= DaysInYear(year);
		++year;
	}
	return DateOf(year, doy);
}

} // namespace nlgen
