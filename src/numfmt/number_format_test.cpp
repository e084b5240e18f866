#include "numfmt/number_format.h"
#include "numfmt/serial_date.h"

#include "support/test_support.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace quillary::numfmt;

namespace {

constexpr int kNoColour = -1;

// A time of day as a serial fraction.
double hms(int hours, int minutes, double seconds)
{
    return (hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

void addColumns()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("colour");
}

void addRow(const QString &code, double value, const QString &expected, int colour = kNoColour, bool date1904 = false)
{
    QTest::addRow("%s | %s%s", qPrintable(code), qPrintable(QString::number(value, 'g', 17)), date1904 ? " | 1904" : "")
        << code << value << date1904 << expected << colour;
}

void checkFormat()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    QFETCH(int, colour);
    const FormattedValue result = NumberFormat::parse(code).format(value, date1904);
    QCOMPARE(result.text, expected);
    if (colour == kNoColour)
        QVERIFY2(!result.colour, qPrintable(QString::number(result.colour.value_or(0), 16)));
    else
        QCOMPARE(result.colour, std::optional<quillary::model::Rgb>(static_cast<quillary::model::Rgb>(colour)));
}

} // namespace

class NumberFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void countsSerialDays_data();
    void countsSerialDays();
    void formatsBuiltIns_data();
    void formatsBuiltIns();
    void formatsGeneral_data();
    void formatsGeneral();
    void formatsGeneralNarrower_data();
    void formatsGeneralNarrower();
    void choosesSections_data();
    void choosesSections() { checkFormat(); }
    void showsLiteralsAndColours_data();
    void showsLiteralsAndColours() { checkFormat(); }
    void placesDigits_data();
    void placesDigits() { checkFormat(); }
    void formatsScientific_data();
    void formatsScientific() { checkFormat(); }
    void formatsFractions_data();
    void formatsFractions() { checkFormat(); }
    void formatsDates_data();
    void formatsDates() { checkFormat(); }
    void formatsTimes_data();
    void formatsTimes() { checkFormat(); }
    void formatsText_data();
    void formatsText();
    void recognisesDates_data();
    void recognisesDates();
    void readsMalformedCodesAsGeneral_data();
    void readsMalformedCodesAsGeneral();
    void survivesRandomCodes();
    void readsLongCodesInLinearTime();
};

void NumberFormatTest::formatsBuiltIns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("colour");
    const int red = 0xFF0000;
    const double date = 45000; // 2023-03-15, a Wednesday
    struct Case
    {
        int index;
        double value;
        const char *expected;
        int colour = kNoColour;
    };
    const Case cases[] = {
        {0, 1234.5, "1234.5"},
        {1, 1234.5, "1235"},
        {1, -0.5, "-1"},    // half away from zero
        {2, 2.675, "2.68"}, // 15 significant digits first: 2.675, not 2.67499999...
        {3, 1234567.891, "1,234,568"},
        {4, -1234.567, "-1,234.57"},
        {5, 1234.5, "$1,235 "},
        {5, -1234.5, "($1,235)"},
        {6, -1234.5, "($1,235)", red},
        {6, 1234.5, "$1,235 "},
        {7, 0, "$0.00 "},
        {8, -0.5, "($0.50)", red},
        {9, 0.256, "26%"},
        {10, 0.12345, "12.35%"},
        {11, 12345.678, "1.23E+04"},
        {11, 0.000123, "1.23E-04"},
        {12, 1.5, "1 1/2"},
        {12, 0.3, " 2/7"},
        {13, 3.14159265, "3  1/7 "},
        {14, date, "3/15/2023"},
        {15, date, "15-Mar-23"},
        {16, date, "15-Mar"},
        {17, date, "Mar-23"},
        {18, 0.75, "6:00 PM"},
        {18, 0, "12:00 AM"},
        {19, hms(12, 0, 5), "12:00:05 PM"},
        {20, date + 0.5, "12:00"},
        {21, hms(23, 59, 59.6), "0:00:00"},
        {22, date + 0.25, "3/15/2023 6:00"},
        {37, 1234, "1,234 "},
        {37, -1234, "(1,234)"},
        {38, -1234, "(1,234)", red},
        {39, 1234.5, "1,234.50 "},
        {40, -1234.5, "(1,234.50)", red},
        {41, 1234, " 1,234 "},
        {41, -1234, " (1,234)"},
        {41, 0, " - "},
        {42, 1234, " $1,234 "},
        {42, 0, " $- "},
        {43, 0, " -   "}, // "-" then ?? as spaces for the zero
        {43, 1234.5, " 1,234.50 "},
        {44, -1234.5, " $(1,234.50)"},
        {45, hms(1, 30, 15), "30:15"},
        {46, 1.5, "36:00:00"},
        {47, hms(0, 1, 15.26), "01:15.3"},
        {48, 12345, "12.3E+3"},
        {48, 0.00012345, "123.5E-6"},
        {49, 1234.5, "1234.5"},
        // East Asian and Thai codes saved without a FORMAT record, as an en-US
        // installation shows them (parseexcel__Test2000J.xls).
        {31, date, "3/15/2023"},
        {57, date, "3/15/2023"},
        {32, hms(12, 23, 45), "12:23"},
        {33, hms(12, 23, 45), "12:23:45"},
        {60, 1234.5, "1234.50"},
        {66, -0.5, "($0.50)", red},
        {70, 3.14159265, "3  1/7 "},
        {77, hms(9, 5, 0), "9:05:00"},
        {81, hms(0, 1, 15.26), "01:15.3"},
    };
    for (const Case &c : cases)
        QTest::addRow("%d | %g", c.index, c.value) << c.index << c.value << QString::fromUtf8(c.expected) << c.colour;
}

void NumberFormatTest::formatsBuiltIns()
{
    QFETCH(int, index);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QFETCH(int, colour);
    const QString code = builtInFormatCode(index);
    QVERIFY(!code.isEmpty());
    const FormattedValue result = NumberFormat::parse(code).format(value, false);
    QCOMPARE(result.text, expected);
    QCOMPARE(result.colour.has_value(), colour != kNoColour);
    if (result.colour)
        QCOMPARE(int(*result.colour), colour);
}

void NumberFormatTest::formatsGeneral_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    struct Case
    {
        double value;
        const char *expected;
    };
    // At most 11 characters besides the minus sign; whole numbers of up to
    // 11 digits as they are, scientific with six significant digits beyond
    // that; below one the fixed form while it keeps as many significant
    // digits as scientific would.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {100, "100"},
        {0.5, "0.5"},
        {0.1 + 0.2, "0.3"},
        {1234.5678, "1234.5678"},
        {99999999999.0, "99999999999"},
        {12345678901.0, "12345678901"},
        {-12345678901.0, "-12345678901"},
        {12345678901.23, "12345678901"},
        {1234567890.5, "1234567891"},
        {99999999999.5, "1E+11"}, // rounds to 12 digits
        {-99999999999.6, "-1E+11"},
        {4403928373.5, "4403928374"},
        {3300.0000000000005, "3300"}, // 15 significant digits
        {1e11, "1E+11"},
        {123456789012.0, "1.23457E+11"},
        {-123456789012.0, "-1.23457E+11"},
        {123456789012345.0, "1.23457E+14"},
        {1e15, "1E+15"},
        {123456.78912, "123456.7891"},
        {12345.678901234, "12345.6789"},
        {1.0 / 3, "0.333333333"},
        {-1.0 / 3, "-0.333333333"},
        {2.0 / 3, "0.666666667"},
        {3.14159265358979, "3.141592654"},
        {9.99999999999, "10"},
        {0.9999999999, "1"},
        {1e-4, "0.0001"},
        {0.000123456789, "0.000123457"},
        {-0.0001234567, "-0.000123457"},
        {0.00001, "0.00001"},
        {1.234e-5, "0.00001234"},
        {0.000012345, "0.000012345"},
        {0.00001234567, "1.23457E-05"}, // fixed would keep five digits only
        {0.0000012345, "1.2345E-06"},
        {0.0000001234, "1.234E-07"},
        {1e-9, "0.000000001"},
        {1e-10, "1E-10"},
        {1.2e-8, "0.000000012"},
        {1.23e-8, "1.23E-08"},
        {1.5e300, "1.5E+300"},
        {1.23456789e100, "1.2346E+100"}, // a three-digit exponent leaves four decimals
        {-1.23456789e-100, "-1.2346E-100"},
        {DBL_MAX, "1.7977E+308"},
        {std::numeric_limits<double>::denorm_min(), "4.9407E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
    };
    for (const Case &c : cases)
        QTest::addRow("%s", c.expected) << c.value << QString::fromUtf8(c.expected);
}

void NumberFormatTest::formatsGeneral()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatGeneral(value), expected);
    QCOMPARE(NumberFormat::parse(QStringLiteral("General")).format(value, false).text, expected);
    QCOMPARE(NumberFormat().format(value, false).text, expected);
}

// General in a cell too narrow for 11 characters: the same rule in fewer.
void NumberFormatTest::formatsGeneralNarrower_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    struct Case
    {
        double value;
        int width;
        const char *expected;
    };
    const Case cases[] = {
        {1.0 / 3, 8, "0.333333"},
        {-1.0 / 3, 8, "-0.333333"},
        {2.0 / 3, 4, "0.67"},
        {123456.78912, 8, "123456.8"},
        {123456.78912, 6, "123457"},
        {123456789, 9, "123456789"},
        {123456789, 8, "1.23E+08"},
        {123456789, 5, "1E+08"},
        {0.000012345, 8, "1.23E-05"},
        {1.23456789e100, 8, "1.2E+100"},
        {2.5, 1, "3"},
        {1.0 / 3, 3, "0.3"},
        {1.0 / 3, 40, "0.333333333"}, // widths above 11 are 11
    };
    for (const Case &c : cases)
        QTest::addRow("%s in %d", c.expected, c.width) << c.value << c.width << QString::fromUtf8(c.expected);
}

void NumberFormatTest::formatsGeneralNarrower()
{
    QFETCH(double, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(formatGeneral(value, width), expected);
}

void NumberFormatTest::choosesSections_data()
{
    addColumns();
    const int blue = 0x0000FF;
    const int red = 0xFF0000;
    // Two sections: positive and zero; negative without its minus sign.
    addRow("0.00;(0.00)", -5, "(5.00)");
    addRow("0.00;(0.00)", 0, "0.00");
    addRow("0;\"neg\"", -3, "neg");
    // Three: positive; negative; zero.
    addRow("0;-0;\"zero\"", 0, "zero");
    addRow("0;-0;\"zero\"", -2, "-2");
    addRow("0;;\"z\"", -3, ""); // an empty section shows nothing
    addRow(";;;", 5, "");
    // The automatic minus sign goes with a number whose shown digits are all
    // zero, but not a written one, nor the sign before a fraction.
    addRow("0", -0.3, "0");
    addRow("0.0", -0.0, "0.0");
    addRow("-0.0", -0.01, "-0.0");
    addRow("0.0;-0.0", -0.01, "-0.0");
    addRow("# ?/?", -0.01, "-0    ");
    addRow("\"x\"", -1, "-x");
    addRow("[Red]0;[Blue]-0", -5, "-5", blue);
    addRow("[Red]0;[Blue]-0", 5, "5", red);
    // Conditions: the first section whose condition holds, the third for the rest.
    addRow("[>100]\"big\";[<0]\"neg\";\"small\"", 150, "big");
    addRow("[>100]\"big\";[<0]\"neg\";\"small\"", -5, "neg");
    addRow("[>100]\"big\";[<0]\"neg\";\"small\"", 50, "small");
    addRow("[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 2500000, "2.5M");
    addRow("[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 12345, "12.3K");
    addRow("[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 999, "999");
    // The third section shows a negative number with its sign.
    addRow("[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", -5000, "-5000");
    // A section whose condition holds for negative numbers only drops the sign.
    addRow("[>=5]0;[<=-5]0;0", -10, "10");
    addRow("[<=-5]0;[>=5]0;0", -10, "10");
    addRow("[>0]0;[<0]\"(\"0\")\";0", -10, "(10)");
    addRow("[>=100]\"A\"0;[<=0]\"B\"0;\"C\"0", -6.3, "-B6"); // [<=0] also takes zero
    addRow("\"A\"0;[=-10]\"B\"0;\"C\"0", -10, "B10");
    addRow("\"A\"0;[=-10]\"B\"0;\"C\"0", -1, "-C1");
    addRow("\"A\"0;[=-10]\"B\"0;\"C\"0", 0, "C0");
    addRow("[=1]\"one\";[<>1]0", 1, "one");
    addRow("[=1]\"one\";[<>1]0", 2, "2");
    // A second section without a condition takes the rest; it drops the sign
    // after a "less than", or when the rest is negative only.
    addRow("[>100]0.0;0", 50, "50");
    addRow("[>100]0.0;0", -50, "-50");
    addRow("[>=1]0;0", -2, "-2");
    addRow("[>=-1]0;0", -2, "2");
    addRow("[<=-100]\"B\"0;\"C\"0", -6.3, "C6");
    addRow("[<=-100]\"B\"0;\"C\"0", 6.3, "C6");
    addRow("[<=9999999]###-####;(###) ###-####", 2813308004.0, "(281) 330-8004");
    // A single conditional section leaves the rest to General; two leave
    // nothing to show it.
    addRow("[>100]0.0", 5, "5");
    addRow("[<=0]\"B\"0", -6.3, "-B6");
    addRow("[>=100]\"A\"0;[<=-100]\"B\"0", 6.3, "########");
    addRow("[Red][<-25]General;[Blue][>25]General;[Green]General;@", -26, "26", red);
    addRow("[Red][<-25]General;[Blue][>25]General;[Green]General;@", -25, "-25", 0x00FF00);
    addRow("[Red][=50]General;[Blue]000", 49, "049", blue);
    addRow("\"foo\";\"bar\";@", 0, "foo");
    addRow("General;[Red]-General", -2.5, "-2.5", red);
    addRow("General;General", -2.5, "2.5");
    addRow("\"Total \"General", 0.5, "Total 0.5");
}

void NumberFormatTest::showsLiteralsAndColours_data()
{
    addColumns();
    addRow("[Red]0", 5, "5", 0xFF0000);
    addRow("[GREEN]0", 5, "5", 0x00FF00);
    addRow("[Color10]0", 5, "5", 0x008000); // default palette entry 17
    addRow("[Color3]0", 5, "5", 0xFF0000);
    addRow("[Color56]0", 5, "5", 0x333333);
    addRow("[Magenta]0;[Yellow]0;[White]0", 0, "0", 0xFFFFFF);
    addRow("[Cyan][>1]0;[Black]0", 2, "2", 0x00FFFF);
    addRow("[Red]", 1.5, "1.5", 0xFF0000); // a colour alone shows General
    addRow("[$-409]", 5, "");
    addRow("\"Total: \"0", 5, "Total: 5");
    addRow("0\" kg\"", 5, "5 kg");
    addRow("$0.00", 5, "$5.00");
    addRow("-0.00", 5, "-5.00");
    addRow("0\\%", 5, "5%"); // an escaped % neither shows a percent nor scales
    addRow("(0)", -5, "-(5)");
    addRow("+0;-0", 5, "+5");
    addRow("0 \\m", 5, "5 m"); // escaped: not a month
    addRow("0 \"d\"", 5, "5 d");
    addRow("!^&'~{}<>=0", 1, "!^&'~{}<>=1");
    addRow("#,##0 \"€\"", 1234, "1,234 €");
    addRow("[$€-407]#,##0.00", 1234.5, "€1,234.50");
    addRow("#,##0.00 [$USD]", 1234.5, "1,234.50 USD");
    addRow("[$-409]#,##0", 1234.5, "1,235");
    addRow("_(0_)", 5, " 5 ");
    addRow("_-0", 5, " 5");
    addRow("0*-", 5, "5");
    addRow("**0", 5, "5");
    addRow("000-00-0000", 123456789, "123-45-6789");
    addRow("(###) ###-####", 5551234567.0, "(555) 123-4567");
    addRow("0:00", 123, "1:23");
    addRow("\\,##.??;\\(#,###.??\\);0", 15, ",15.  ");
    addRow("\\,##.??;\\(#,###.??\\);0", -12.1, "(12.1 )");
    addRow("###\\###\\##0.00", 101, "#1#01.00"); // escaped # are literals between digits
}

void NumberFormatTest::placesDigits_data()
{
    addColumns();
    addRow("0", 2.5, "3");
    addRow("0", -2.5, "-3");
    addRow("0.00", 1.005, "1.01");
    addRow("0.000", 1234.5678, "1234.568");
    addRow("0.00", 1e20, "100000000000000000000.00");
    addRow("0", 123456789012345678.0, "123456789012346000"); // 15 significant digits
    addRow("00000", 42, "00042");
    addRow("#", 0, "");
    addRow("#.##", 0.5, ".5");
    addRow("#.##", 1, "1.");
    addRow(".00", 12.345, "12.35");
    addRow(".00", 0.5, ".50");
    addRow("0.0#", 1.5, "1.5");
    addRow("0.0#", 1.25, "1.25");
    addRow("0.0#", 1.256, "1.26");
    addRow("??.??", 1.5, " 1.5 ");
    addRow("#,##0", 1234567, "1,234,567");
    addRow("#,##0", 0, "0");
    addRow("#,###", 0, "");
    addRow("#,##0", 999.5, "1,000");
    addRow("0,000", 5, "0,005");
    addRow("0,????", 1, "0    1"); // the separator after a '?' space is a space
    addRow("#.##0,00", 0, ".000"); // commas between decimals do nothing
    addRow("#,##0.00", -1234567.891, "-1,234,567.89");
    // A comma after the last digit divides by a thousand.
    addRow("#,##0,", 1234567, "1,235");
    addRow("#,##0,,", 1234567890, "1,235");
    addRow("0.0,,", 1234567, "1.2");
    addRow("0,", 499, "0");
    addRow("0,", 500, "1");
    addRow("#,##0,.00", 1234567, "1,234.57");
    addRow("0%", 0.5, "50%");
    addRow("0.0%", -0.1234, "-12.3%");
    addRow("0%%", 0.01, "100%%");
    addRow("#,##0%", 123.45, "12,345%");
    addRow("%0", 0.07, "%7");
}

void NumberFormatTest::formatsScientific_data()
{
    addColumns();
    addRow("0.00E+00", 0, "0.00E+00");
    addRow("0.00E+00", 123456, "1.23E+05");
    addRow("0.00E+00", -0.00123, "-1.23E-03");
    addRow("0.00E-00", 123456, "1.23E05");
    addRow("0.00E-00", 0.00123, "1.23E-03");
    addRow("0.00e+00", 123456, "1.23e+05");
    addRow("0.00E+00", 9.999, "1.00E+01"); // the rounding carries into the exponent
    addRow("0.0E+0", 1e100, "1.0E+100");
    addRow("0E+0", 12345, "1E+4");
    // Several integer places: the exponent is a multiple of their count.
    addRow("##0.0E+0", 1234, "1.2E+3");
    addRow("##0.0E+0", 123456, "123.5E+3");
    addRow("##0.0E+0", 0.001234, "1.2E-3");
    addRow("##0.0E+0", 999.96, "1.0E+3");
    addRow("0.00E+00%", 0.5, "5.00E+01%");
}

void NumberFormatTest::formatsFractions_data()
{
    addColumns();
    // Whole numbers keep the fraction's width in spaces; the numerator is
    // right-aligned and the denominator left-aligned.
    addRow("# ?/?", 0, "0    ");
    addRow("# ?/?", 5, "5    ");
    addRow("# ?/?", 0.5, " 1/2");
    addRow("# ?/?", -1.25, "-1 1/4");
    addRow("# ?/?", 0.99, "1    ");
    // The denominator comes from the continued fraction: 0.3 (in binary a
    // little below) gives 2/7, 12.3 (a little above) 1/3.
    addRow("# ?/?", 0.3, " 2/7");
    addRow("# ?/?", 12.3, "12 1/3");
    addRow("# ?/?", -123.456, "-123 1/2"); // not the nearer 4/9
    addRow(R"(# ??/??)", 0.75, "  3/4 ");
    addRow(R"(# ???/???)", 3.14159265, "3  16/113");
    addRow("0 ?/?", 0.5, "0 1/2");
    addRow("# #/#", 1, "1");     // '#' hides the fraction of a whole number entirely ...
    addRow("0 0/0", 1, "1 0/1"); // ... '0' shows it as 0/1
    addRow("? ?/?", 0, "0    ");
    addRow(R"(# ??/??)", -123.456, "-123 26/57"); // not the nearer 31/68
    addRow(R"(# ??/?????????)", 0.123251512342345, " 480894/3901729  ");
    addRow(R"(??/??)", 0.00001, " 0/1 ");
    addRow(R"(#0#00??/??)", 12.3456789, "01000/81");
    addRow("?/?", 1.5, "3/2");
    addRow("?/?", 0, "0/1");
    // A fixed denominator is not reduced.
    addRow("# ?/8", 0.3, " 2/8");
    addRow("# ?/8", 0.5, " 4/8");
    addRow("# ?/8", 2.99, "3    ");
    addRow(R"(# ??/100)", 0.3, " 30/100");
    addRow("?/4", 2.5, "10/4");
    addRow(R"(# ??/16)", -1.2, "-1  3/16");
    addRow("#,##0 ?/?", 1234.5, "1,234 1/2");
}

void NumberFormatTest::formatsDates_data()
{
    addColumns();
    const double date = 45000; // 2023-03-15, a Wednesday
    addRow("yyyy-mm-dd", date, "2023-03-15");
    addRow("DD/MM/YYYY", date, "15/03/2023");
    addRow("dddd, mmmm d, yyyy", date, "Wednesday, March 15, 2023");
    addRow("ddd d mmm yy", date, "Wed 15 Mar 23");
    addRow("mmmmm", date, "M");
    addRow("yy", 36526, "00");
    addRow("y", 36526, "00");
    addRow("d\\d", date, "15d");
    addRow("mmmm dddd", 1234, "May Monday");
    addRow("[$-409]mmm\\-yy", 12345, "Oct-33");
    addRow("e", 0.7, "1900");                            // e: the year of the era ...
    addRow("[$-411]ge\"年\"m\"月\"", date, "2023年3月"); // ... with no era name outside its calendar
    // The 1900 system counts 1900 as a leap year: serial 60 is 2/29/1900,
    // serial 0 is 1/0/1900, and weekdays before March 1900 follow serial 1
    // being a Sunday.
    addRow("m/d/yyyy", 0, "1/0/1900");
    addRow("m/d/yyyy", 1, "1/1/1900");
    addRow("m/d/yyyy", 59, "2/28/1900");
    addRow("m/d/yyyy", 60, "2/29/1900");
    addRow("m/d/yyyy", 61, "3/1/1900");
    addRow("ddd", 0, "Sat");
    addRow("ddd", 1, "Sun");
    addRow("ddd", 60, "Wed");
    addRow("ddd", 61, "Thu");
    addRow("m/d/yyyy", 2958465, "12/31/9999");
    addRow("m/d/yyyy", 2958466, "########");
    addRow("m/d/yyyy", -1, "########");
    addRow("m/d/yyyy", 2958465.9999999, "########"); // rounds into year 10000
    addRow("[Red]m/d/yyyy", -1, "########", 0xFF0000);
    addRow("d-mmm-yy", date + 0.999999, "16-Mar-23"); // rounds to the next midnight
    // The 1904 system: serial 0 is Friday 1 January 1904.
    addRow("m/d/yyyy", 0, "1/1/1904", kNoColour, true);
    addRow("dddd", 0, "Friday", kNoColour, true);
    addRow("m/d/yyyy", date, "3/16/2027", kNoColour, true);
    addRow("m/d/yyyy", 2957003, "12/31/9999", kNoColour, true);
    addRow("m/d/yyyy", 2957004, "########", kNoColour, true);
    addRow("yyyy-mm-dd hh:mm:ss", date + 0.75, "2023-03-15 18:00:00");
    addRow("m/d/yyyy h:mm", date + hms(9, 5, 0), "3/15/2023 9:05");
    addRow("0;m/d/yyyy", -date, "########"); // no date is negative, whatever the section
    // [$-F800] and [$-F400] show the system's long date and time, not the code
    // written after them (readxl__dates-leap-year-1900-xls.xls).
    addRow("[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", 2.5, "Monday, January 2, 1900");
    addRow("[$-f800]yyyy", date, "Wednesday, March 15, 2023");
    addRow("[$-F400]h:mm:ss\\ AM/PM", date + hms(18, 5, 9), "6:05:09 PM");
    addRow("[Blue][$-F800]d;0", date, "Wednesday, March 15, 2023", 0x0000FF);
}

void NumberFormatTest::formatsTimes_data()
{
    addColumns();
    addRow("h:mm:ss", 0.5, "12:00:00");
    addRow("hh:mm", 0.25, "06:00");
    addRow("h", 13.0 / 24, "13");
    // Seconds round to the nearest; minutes are then cut, not rounded.
    addRow("h:mm", hms(10, 29, 50), "10:29");
    addRow("h:mm:ss", hms(12, 0, 0.6), "12:00:01");
    addRow("h:mm", 0.99999999, "0:00");
    addRow("h:mm", hms(23, 59, 59.4), "23:59");
    // m after an hour or before seconds is a minute.
    addRow("mm:ss", hms(1, 5, 7), "05:07");
    addRow("h:m", hms(1, 5, 0), "1:5");
    addRow("m", 45000, "3");
    addRow("yyyy mm", 45000 + hms(1, 5, 0), "2023 03");
    addRow("h \"h\" m \"m\"", hms(1, 5, 0), "1 h 5 m");
    // 12-hour clock; AM/PM always in capitals, A/P keeps the code's case.
    addRow("h:mm AM/PM", 0, "12:00 AM");
    addRow("h:mm AM/PM", 0.5, "12:00 PM");
    addRow("h:mm am/pm", 0.75, "6:00 PM");
    addRow("h:mm a/p", 0.75, "6:00 p");
    addRow("h:mm A/P", 0.25, "6:00 A");
    addRow("hh AM/PM", hms(13, 0, 0), "01 PM");
    // Fractions of a second, rounded at the digits shown.
    addRow("hh:mm:ss.000", 0.5 + 0.123 / 86400, "12:00:00.123");
    addRow("ss.00", 1.256 / 86400, "01.26");
    addRow("mm:ss.0", hms(0, 0, 59.96), "01:00.0");
    addRow("s.0", hms(0, 0, 5.5), "5.5");
    addRow("hh.000", 0.70707, "16.848");
    addRow("hh .00 .000", 0.70707, "16 .84 .848"); // cut, not rounded, at the shorter one
    // Elapsed time.
    addRow("[h]:mm", 2.5, "60:00");
    addRow("[h]:mm:ss", 1.5, "36:00:00");
    addRow("[mm]:ss", 0.1, "144:00");
    addRow("[ss]", 0.001, "86");
    addRow("[hh]", 0.125, "03");
    addRow("[h]:mm:ss;@", 2.9999999999999996, "72:00:00");
    addRow("[h]:mm", -0.5, "########");
}

void NumberFormatTest::formatsText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("colour");
    QTest::newRow("@") << "@"
                       << "abc"
                       << "abc" << kNoColour;
    QTest::newRow("literals around @") << "\"pre \"@\" post\""
                                       << "x"
                                       << "pre x post" << kNoColour;
    QTest::newRow("@ twice") << "@@"
                             << "ab"
                             << "abab" << kNoColour;
    QTest::newRow("fourth section") << "0;0;0;\"<\"@\">\""
                                    << "x"
                                    << "<x>" << kNoColour;
    QTest::newRow("empty fourth section") << "0;0;0;"
                                          << "x"
                                          << "" << kNoColour;
    QTest::newRow("fourth without @") << "0;0;0;\"n/a\""
                                      << "x"
                                      << "n/a" << kNoColour;
    QTest::newRow("last section with @") << "0;@"
                                         << "x"
                                         << "x" << kNoColour;
    QTest::newRow("colour") << "0;0;0;[Cyan]@"
                            << "x"
                            << "x" << 0x00FFFF;
    QTest::newRow("padding") << "_(@_)"
                             << "x"
                             << " x " << kNoColour;
    QTest::newRow("no text section") << "0.00"
                                     << "abc"
                                     << "abc" << kNoColour;
    QTest::newRow("no text section, colour") << "[Red]0.00"
                                             << "abc"
                                             << "abc" << kNoColour;
    QTest::newRow("General") << "General"
                             << "abc"
                             << "abc" << kNoColour;
    QTest::newRow("malformed") << "\"abc"
                               << "abc"
                               << "abc" << kNoColour;
}

void NumberFormatTest::formatsText()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, colour);
    const FormattedValue result = NumberFormat::parse(code).formatText(text);
    QCOMPARE(result.text, expected);
    QCOMPARE(result.colour.has_value(), colour != kNoColour);
    if (result.colour)
        QCOMPARE(int(*result.colour), colour);
}

void NumberFormatTest::recognisesDates_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");
    const std::pair<const char *, bool> cases[] = {
        {"m/d/yyyy", true}, {"[h]:mm", true},       {"[mm]:ss", true},     {"mm:ss.0", true},
        {"h AM/PM", true},  {"[$-409]d-mmm", true}, {"0;[Red]h:mm", true}, {"0.00", false},
        {"\"mm\"0", false}, {"\\d0", false},        {"[Red]0", false},     {"General", false},
        {"@", false},       {"0.00E+00", false},    {"# ?/?", false},      {"\"yy", false}, // malformed: General
        {"0 g", false},
    };
    for (const auto &[code, expected] : cases)
        QTest::newRow(code) << QString::fromUtf8(code) << expected;
}

void NumberFormatTest::recognisesDates()
{
    QFETCH(QString, code);
    QFETCH(bool, expected);
    QCOMPARE(NumberFormat::parse(code).isDate(), expected);
}

void NumberFormatTest::readsMalformedCodesAsGeneral_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("unclosed quote") << "0\"abc";
    QTest::newRow("unclosed bracket") << "[Red0.00";
    QTest::newRow("five sections") << "0;0;0;@;0";
}

void NumberFormatTest::readsMalformedCodesAsGeneral()
{
    QFETCH(QString, code);
    const NumberFormat format = NumberFormat::parse(code);
    QCOMPARE(format.format(1.0 / 3, false).text, QStringLiteral("0.333333333"));
    QCOMPARE(format.format(-1234.5, false).text, QStringLiteral("-1234.5"));
    QVERIFY(!format.format(1, false).colour);
    QVERIFY(!format.isDate());
}

// Codes made of the characters that mean something, in random order, must
// neither crash nor hang (the sanitizer build checks memory use).
void NumberFormatTest::survivesRandomCodes()
{
    const QString alphabet = QStringLiteral("0#?.,%Ee+-/@;[]\"\\_*$ ymdhsAPMG:<>=123!bB");
    QRandomGenerator random(20240229);
    const double values[] = {0, 1, -1, 0.5, -1234.5678, 1e300, -1e-300, 45000.75, 2958466, 1e15};
    for (int round = 0; round < 3000; ++round) {
        QString code;
        const int length = random.bounded(1, 24);
        for (int i = 0; i < length; ++i)
            code.append(alphabet.at(random.bounded(alphabet.size())));
        const NumberFormat format = NumberFormat::parse(code);
        for (const double value : values) {
            const QString text = format.format(value, round % 2 == 0).text;
            QVERIFY2(text.size() < 2000, qPrintable(code));
        }
        format.formatText(QStringLiteral("text"));
    }
}

// A hostile file may hold a code of many thousand characters; reading it
// must not take time that grows with the square of its length.
void NumberFormatTest::readsLongCodesInLinearTime()
{
    const int length = 200000;
    const QString codes[] = {
        QStringLiteral("0") + QString(length, u','),
        QStringLiteral("0") + QStringLiteral("E+").repeated(length / 2),
        QStringLiteral("0") + QStringLiteral(",0").repeated(length / 2),
        QStringLiteral("m") + QStringLiteral("/m").repeated(length / 2),
        QStringLiteral("0/").repeated(length / 2),
        QString(length, u'0') + QStringLiteral(".") + QString(length, u'0'),
    };
    for (const QString &code : codes) {
        const NumberFormat format = NumberFormat::parse(code);
        QVERIFY(format.format(-1234.5, false).text.size() <= 2 * length + 10);
    }
}

// The serial calendar alone: the 1900 system's day that never was, its
// first and last days, and the weekdays around them.
void NumberFormatTest::countsSerialDays_data()
{
    QTest::addColumn<qint64>("serial");
    QTest::addColumn<QString>("date"); // year-month-day weekday (0 Sunday)
    QTest::newRow("0: 0 January 1900") << qint64(0) << "1900-1-0 6";
    QTest::newRow("1: 1 January 1900, a Sunday") << qint64(1) << "1900-1-1 0";
    QTest::newRow("59") << qint64(59) << "1900-2-28 2";
    QTest::newRow("60: 29 February 1900") << qint64(60) << "1900-2-29 3";
    QTest::newRow("61") << qint64(61) << "1900-3-1 4";
    QTest::newRow("1462: serial 0 of the 1904 system") << qint64(1462) << "1904-1-1 5";
    QTest::newRow("45000") << qint64(45000) << "2023-3-15 3";
    QTest::newRow("2958465: the last day") << qint64(2958465) << "9999-12-31 5";
}

void NumberFormatTest::countsSerialDays()
{
    QFETCH(qint64, serial);
    QFETCH(QString, date);
    const CivilDate civil = dateFromSerial(serial);
    QCOMPARE(QStringLiteral("%1-%2-%3 %4").arg(civil.year).arg(civil.month).arg(civil.day).arg(civil.weekday), date);
}

QUILLARY_TEST_MAIN(NumberFormatTest)
#include "number_format_test.moc"
