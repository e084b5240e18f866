#include "numfmt/date_render.h"

#include "numfmt/serial_date.h"

#include <cmath>
#include <cstdint>

namespace quillary::numfmt {

namespace {

constexpr const char *kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char *kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

} // namespace

bool renderDate(Output &out, const Section &section, double value, bool date1904)
{
    const double serial1900 = date1904 ? value + kDays1904 : value;
    if (value < 0 || serial1900 >= kFirstSerialPastDates)
        return false;
    constexpr std::int64_t kUnitsPerSecond[] = {1, 10, 100, 1000};
    const int subsecondDigits = section.fractionalSecondDigits;
    const std::int64_t unitsPerSecond = kUnitsPerSecond[subsecondDigits];
    const std::int64_t unitsPerDay = 86400 * unitsPerSecond;
    // Round to the smallest unit shown (a second, or its tenth, hundredth or
    // thousandth); minutes and hours are then cut, not rounded: 10:29:50
    // shows 10:29 under h:mm, and 23:59:59.6 becomes the next day's 0:00.
    const auto total = static_cast<std::int64_t>(std::floor(value * static_cast<double>(unitsPerDay) + 0.5));
    const std::int64_t days = total / unitsPerDay;
    const std::int64_t serial = days + (date1904 ? kDays1904 : 0);
    if (static_cast<double>(serial) >= kFirstSerialPastDates)
        return false;
    const std::int64_t unitsOfDay = total % unitsPerDay;
    const std::int64_t secondOfDay = unitsOfDay / unitsPerSecond;
    const std::int64_t subsecond = unitsOfDay % unitsPerSecond;
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);
    CivilDate date;
    bool haveDate = false;
    auto civil = [&]() -> const CivilDate & {
        if (!haveDate) {
            date = dateFromSerial(serial);
            haveDate = true;
        }
        return date;
    };

    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Literal: out.put(token.text); break;
        case Kind::Year:
            if (token.count <= 2)
                out.putNumber(civil().year % 100, 2);
            else
                out.putNumber(civil().year, 4);
            break;
        case Kind::Month: {
            const int month = civil().month;
            const char *name = kMonthNames[month - 1];
            switch (token.count) {
            case 1:
            case 2: out.putNumber(month, token.count); break;
            case 3: out.putLatin1(name, 3); break;
            case 5: out.putLatin1(name, 1); break;
            default: out.putLatin1(name); break;
            }
            break;
        }
        case Kind::Day:
            if (token.count <= 2)
                out.putNumber(civil().day, token.count);
            else if (token.count == 3)
                out.putLatin1(kDayNames[civil().weekday], 3);
            else
                out.putLatin1(kDayNames[civil().weekday]);
            break;
        case Kind::Hour: {
            int shown = hour;
            if (section.twelveHour)
                shown = hour % 12 == 0 ? 12 : hour % 12;
            out.putNumber(shown, std::min(token.count, 2));
            break;
        }
        case Kind::Minute: out.putNumber(minute, std::min(token.count, 2)); break;
        case Kind::Second: out.putNumber(second, std::min(token.count, 2)); break;
        case Kind::FractionalSeconds: {
            std::int64_t shown = subsecond;
            for (int i = token.count; i < subsecondDigits; ++i)
                shown /= 10;
            out.putNumber(shown, token.count);
            break;
        }
        case Kind::ElapsedHour: out.putNumber(total / (3600 * unitsPerSecond), token.count); break;
        case Kind::ElapsedMinute: out.putNumber(total / (60 * unitsPerSecond), token.count); break;
        case Kind::ElapsedSecond: out.putNumber(total / unitsPerSecond, token.count); break;
        case Kind::AmPm: out.putLatin1(hour < 12 ? "AM" : "PM"); break;
        case Kind::AP: out.put(hour < 12 ? token.ch : token.ch2); break;
        default: break;
        }
    }
    return true;
}

} // namespace quillary::numfmt
