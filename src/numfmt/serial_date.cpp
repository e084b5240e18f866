/*
 * Turns a day serial of the 1900 date system into a calendar date and weekday. Serials 0 and 60
 * are returned as days no calendar has, and every other serial becomes a day count from 1970-01-01
 * that is converted with proleptic Gregorian arithmetic.
 */
#include "numfmt/serial_date.h"

namespace quillary::numfmt {

CivilDate dateFromSerial(std::int64_t serial)
{
    CivilDate date;
    // Serial 1 (1 January 1900) is a Sunday by the system's reckoning.
    date.weekday = static_cast<int>((serial + 6) % 7);
    if (serial == 0)
        return date;
    if (serial == 60) {
        date.month = 2;
        date.day = 29;
        return date;
    }
    // Days since 1970-01-01, then the proleptic Gregorian calendar.
    std::int64_t z = serial < 60 ? serial - 25568 : serial - 25569;
    // Worked example: serial 61 gives z = 693960, era 4, dayOfEra 109572, yearOfEra 300 and
    // dayOfYear 0, so month 3, day 1, year 1900.
    z += 719468;
    // This is a floor division, so days before the shifted epoch fall into a negative era rather
    // than era 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // Years here start in March (shiftedMonth 0 maps to month 3), so January and February belong
    // to the next calendar year.
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

} // namespace quillary::numfmt
