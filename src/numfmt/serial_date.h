#pragma once

#include <cstdint>

namespace quillary::numfmt {

// 10000-01-01 in the 1900 date system: the first serial no date format can show.
constexpr double kFirstSerialPastDates = 2958466.0;
// Days from 1900-01-00 to 1904-01-01: serial 0 of the 1904 date system.
constexpr int kDays1904 = 1462;

struct CivilDate
{
    int year = 1900;
    int month = 1;
    int day = 0;
    int weekday = 0; // 0 = Sunday
};

// A day of the 1900 date system. Serial 60 is 29 February 1900, a day the
// calendar never had: the system counts 1900 as a leap year, so serials
// below 61 stand one day later than the true calendar would put them, and
// serial 0 reads as 0 January 1900.
CivilDate dateFromSerial(std::int64_t serial);

} // namespace quillary::numfmt
