#include "numfmt/number_format.h"

#include "numfmt/date_render.h"
#include "numfmt/format_code.h"
#include "numfmt/format_compiler.h"
#include "numfmt/format_output.h"
#include "numfmt/format_parser.h"
#include "numfmt/general_format.h"
#include "numfmt/number_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillary::numfmt {

namespace {

// What a cell shows when its value cannot be shown in the format (negative
// or too large dates): the column filled with number signs.
constexpr char16_t kNotShowable[] = u"########";

// The condition holds for negative numbers only.
bool onlyNegative(ConditionOp op, double limit)
{
    switch (op) {
    case ConditionOp::Less: return limit <= 0;
    case ConditionOp::LessEqual:
    case ConditionOp::Equal: return limit < 0;
    default: return false;
    }
}

// Whether a second section without a condition, after a first section
// with `first`, drops the minus sign: when the first condition is a
// "less than", or when what it leaves over is negative only ([>=-1] leaves
// [<-1]). Found by trying such formats in the spreadsheet program.
bool implicitSecondDropsSign(const Condition &first)
{
    switch (first.op) {
    case ConditionOp::Less:
    case ConditionOp::LessEqual: return true;
    case ConditionOp::Greater: return onlyNegative(ConditionOp::LessEqual, first.limit);
    case ConditionOp::GreaterEqual: return onlyNegative(ConditionOp::Less, first.limit);
    case ConditionOp::Equal: return false;
    case ConditionOp::NotEqual: return onlyNegative(ConditionOp::Equal, first.limit);
    }
    return false;
}

} // namespace

struct NumberFormat::Parsed
{
    std::vector<Section> sections;
    std::array<int, 3> numeric{};
    int numericCount = 0;
    int textSection = -1;
    bool general = false; // General, or a code we cannot read
    bool date = false;
    Section generalSection; // for a number that no conditional section takes

    Parsed()
    {
        Token token;
        token.kind = Kind::GeneralNumber;
        generalSection.tokens.push_back(token);
    }

    const Section &numericSection(int i) const { return sections[static_cast<std::size_t>(numeric[i])]; }

    struct Choice
    {
        const Section *section = nullptr;
        bool showMinus = false;
    };

    // The section for a number (none: the number cannot be shown) and
    // whether it shows the number's minus sign.
    //
    // Without conditions: positive;negative;zero, or with two sections
    // positive and zero;negative. The negative section shows the number
    // without its sign (the code writes its own sign or brackets).
    //
    // With conditions ([>100], [<=-5]) in the first two sections: the first
    // section whose condition holds, else the third. A section whose
    // condition holds for negative numbers only drops the sign too; any
    // other section shows it. A second section without a condition takes
    // whatever the first does not; a single conditional section leaves the
    // rest to General.
    Choice choose(double value) const
    {
        const int n = numericCount;
        const Section &first = numericSection(0);
        const Section *second = n >= 2 ? &numericSection(1) : nullptr;
        const Section *third = n >= 3 ? &numericSection(2) : nullptr;
        const bool negative = value < 0;
        if (!first.condition && !(second && second->condition)) {
            if (!second)
                return {&first, negative};
            if (value > 0 || (value == 0 && !third))
                return {&first, false};
            if (negative)
                return {second, false};
            return {third, false};
        }
        const auto dropsSign = [](const Section &section) {
            return section.condition && onlyNegative(section.condition->op, section.condition->limit);
        };
        const bool inFirst = first.condition ? first.condition->holds(value) : (third ? value > 0 : value >= 0);
        if (inFirst)
            return {&first, negative && !dropsSign(first)};
        if (second && second->condition) {
            if (second->condition->holds(value))
                return {second, negative && !dropsSign(*second)};
            if (third)
                return {third, negative};
            return {};
        }
        // The first section has a condition, the second (if any) none.
        if (third)
            return negative ? Choice{second, false} : Choice{third, false};
        const bool drop = implicitSecondDropsSign(*first.condition);
        return {second ? second : &generalSection, negative && !drop};
    }
};

NumberFormat::NumberFormat() = default;
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(const NumberFormat &) = default;
NumberFormat &NumberFormat::operator=(const NumberFormat &) = default;
NumberFormat::NumberFormat(NumberFormat &&) noexcept = default;
NumberFormat &NumberFormat::operator=(NumberFormat &&) noexcept = default;

NumberFormat NumberFormat::parse(const QString &code)
{
    auto parsed = std::make_shared<Parsed>();
    std::vector<Section> sections;
    if (code.trimmed().isEmpty() || !readSections(code, sections)) {
        parsed->general = true;
    } else {
        const auto hasKind = [](const Section &section, Kind kind) {
            for (const Token &token : section.tokens) {
                if (token.kind == kind)
                    return true;
            }
            return false;
        };
        for (Section &section : sections) {
            std::vector<Section> system;
            if (!section.systemFormat.isEmpty() && readSections(section.systemFormat, system))
                section.tokens = std::move(system.front().tokens);
        }
        const int count = static_cast<int>(sections.size());
        // The text section is the fourth, or a last one that shows the text.
        if (count == 4 || hasKind(sections.back(), Kind::At))
            parsed->textSection = count - 1;
        for (int i = 0; i < count; ++i) {
            Section &section = sections[static_cast<std::size_t>(i)];
            if (i == parsed->textSection) {
                section.type = SectionType::Text;
                compileText(section);
                continue;
            }
            const bool date = std::any_of(section.tokens.begin(), section.tokens.end(),
                                          [](const Token &token) { return isDateKind(token.kind); });
            if (date) {
                section.type = SectionType::Date;
                compileDate(section);
                parsed->date = true;
            } else {
                section.type = SectionType::Number;
                // "[Red]" alone shows the number as General.
                if (section.tokens.empty() && section.modified)
                    addToken(section, Kind::General, u"General");
                compileNumber(section);
            }
            parsed->numeric[static_cast<std::size_t>(parsed->numericCount++)] = i;
        }
        parsed->sections = std::move(sections);
    }
    NumberFormat format;
    format.m_parsed = std::move(parsed);
    return format;
}

FormattedValue NumberFormat::format(double value, bool date1904) const
{
    if (!m_parsed || m_parsed->general || m_parsed->numericCount == 0 || !std::isfinite(value))
        return {formatGeneral(value), {}};
    const Parsed::Choice choice = m_parsed->choose(value);
    if (!choice.section)
        return {QString::fromUtf16(kNotShowable), {}};
    const Section &section = *choice.section;
    Output out;
    if (section.type == SectionType::Date) {
        if (!renderDate(out, section, value, date1904))
            return {QString::fromUtf16(kNotShowable), section.colour};
    } else {
        renderNumber(out, section, value, choice.showMinus);
    }
    return {out.toString(), section.colour};
}

FormattedValue NumberFormat::formatText(const QString &text) const
{
    if (!m_parsed || m_parsed->textSection < 0)
        return {text, {}};
    const Section &section = m_parsed->sections[static_cast<std::size_t>(m_parsed->textSection)];
    Output out;
    for (const Token &token : section.tokens) {
        if (token.kind == Kind::At)
            out.put(text);
        else if (token.kind == Kind::Literal)
            out.put(token.text);
    }
    return {out.toString(), section.colour};
}

bool NumberFormat::isDate() const
{
    return m_parsed && m_parsed->date;
}

bool NumberFormat::isGeneral() const
{
    if (!m_parsed || m_parsed->general || m_parsed->numericCount == 0)
        return true;
    // The code "General" itself: one section of General alone.
    const std::vector<Section> &sections = m_parsed->sections;
    if (sections.size() != 1 || sections[0].modified || sections[0].colour || sections[0].condition
        || sections[0].tokens.size() != 1)
        return false;
    const Kind kind = sections[0].tokens[0].kind;
    return kind == Kind::General || kind == Kind::GeneralNumber;
}

} // namespace quillary::numfmt
