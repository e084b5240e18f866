#include "readers/xls/formula_tokens.h"

#include <array>

namespace quillary::readers::xls {

using model::FormulaCellRef;
using model::FormulaOperator;
using model::FormulaToken;
using Kind = model::FormulaToken::Kind;

namespace {

constexpr int kVariable = -1;

struct FunctionEntry
{
    quint16 index;
    const char *name;
    int arguments; // kVariable: only ptgFuncVar calls it
};

// The built-in functions by index (Ftab), those conditions and names use.
constexpr std::array kFunctions = {
    FunctionEntry{0, "COUNT", kVariable},
    FunctionEntry{1, "IF", kVariable},
    FunctionEntry{2, "ISNA", 1},
    FunctionEntry{3, "ISERROR", 1},
    FunctionEntry{4, "SUM", kVariable},
    FunctionEntry{5, "AVERAGE", kVariable},
    FunctionEntry{6, "MIN", kVariable},
    FunctionEntry{7, "MAX", kVariable},
    FunctionEntry{8, "ROW", kVariable},
    FunctionEntry{9, "COLUMN", kVariable},
    FunctionEntry{10, "NA", 0},
    FunctionEntry{12, "STDEV", kVariable},
    FunctionEntry{15, "SIN", 1},
    FunctionEntry{16, "COS", 1},
    FunctionEntry{19, "PI", 0},
    FunctionEntry{20, "SQRT", 1},
    FunctionEntry{24, "ABS", 1},
    FunctionEntry{25, "INT", 1},
    FunctionEntry{26, "SIGN", 1},
    FunctionEntry{27, "ROUND", 2},
    FunctionEntry{28, "LOOKUP", kVariable},
    FunctionEntry{29, "INDEX", kVariable},
    FunctionEntry{30, "REPT", 2},
    FunctionEntry{31, "MID", 3},
    FunctionEntry{32, "LEN", 1},
    FunctionEntry{33, "VALUE", 1},
    FunctionEntry{34, "TRUE", 0},
    FunctionEntry{35, "FALSE", 0},
    FunctionEntry{36, "AND", kVariable},
    FunctionEntry{37, "OR", kVariable},
    FunctionEntry{38, "NOT", 1},
    FunctionEntry{39, "MOD", 2},
    FunctionEntry{46, "VAR", kVariable},
    FunctionEntry{48, "TEXT", 2},
    FunctionEntry{63, "RAND", 0},
    FunctionEntry{64, "MATCH", kVariable},
    FunctionEntry{65, "DATE", 3},
    FunctionEntry{66, "TIME", 3},
    FunctionEntry{67, "DAY", 1},
    FunctionEntry{68, "MONTH", 1},
    FunctionEntry{69, "YEAR", 1},
    FunctionEntry{70, "WEEKDAY", kVariable},
    FunctionEntry{71, "HOUR", 1},
    FunctionEntry{72, "MINUTE", 1},
    FunctionEntry{73, "SECOND", 1},
    FunctionEntry{74, "NOW", 0},
    FunctionEntry{75, "AREAS", 1},
    FunctionEntry{76, "ROWS", 1},
    FunctionEntry{77, "COLUMNS", 1},
    FunctionEntry{78, "OFFSET", kVariable},
    FunctionEntry{82, "SEARCH", kVariable},
    FunctionEntry{86, "TYPE", 1},
    FunctionEntry{100, "CHOOSE", kVariable},
    FunctionEntry{101, "HLOOKUP", kVariable},
    FunctionEntry{102, "VLOOKUP", kVariable},
    FunctionEntry{105, "ISREF", 1},
    FunctionEntry{109, "LOG", kVariable},
    FunctionEntry{111, "CHAR", 1},
    FunctionEntry{112, "LOWER", 1},
    FunctionEntry{113, "UPPER", 1},
    FunctionEntry{114, "PROPER", 1},
    FunctionEntry{115, "LEFT", kVariable},
    FunctionEntry{116, "RIGHT", kVariable},
    FunctionEntry{117, "EXACT", 2},
    FunctionEntry{118, "TRIM", 1},
    FunctionEntry{119, "REPLACE", 4},
    FunctionEntry{120, "SUBSTITUTE", kVariable},
    FunctionEntry{121, "CODE", 1},
    FunctionEntry{124, "FIND", kVariable},
    FunctionEntry{125, "CELL", kVariable},
    FunctionEntry{126, "ISERR", 1},
    FunctionEntry{127, "ISTEXT", 1},
    FunctionEntry{128, "ISNUMBER", 1},
    FunctionEntry{129, "ISBLANK", 1},
    FunctionEntry{130, "T", 1},
    FunctionEntry{131, "N", 1},
    FunctionEntry{140, "DATEVALUE", 1},
    FunctionEntry{141, "TIMEVALUE", 1},
    FunctionEntry{148, "INDIRECT", kVariable},
    FunctionEntry{162, "CLEAN", 1},
    FunctionEntry{169, "COUNTA", kVariable},
    FunctionEntry{183, "PRODUCT", kVariable},
    FunctionEntry{184, "FACT", 1},
    FunctionEntry{190, "ISNONTEXT", 1},
    FunctionEntry{193, "STDEVP", kVariable},
    FunctionEntry{194, "VARP", kVariable},
    FunctionEntry{197, "TRUNC", kVariable},
    FunctionEntry{198, "ISLOGICAL", 1},
    FunctionEntry{212, "ROUNDUP", 2},
    FunctionEntry{213, "ROUNDDOWN", 2},
    FunctionEntry{216, "RANK", kVariable},
    FunctionEntry{219, "ADDRESS", kVariable},
    FunctionEntry{220, "DAYS360", kVariable},
    FunctionEntry{221, "TODAY", 0},
    FunctionEntry{227, "MEDIAN", kVariable},
    FunctionEntry{228, "SUMPRODUCT", kVariable},
    FunctionEntry{261, "ERROR.TYPE", 1},
    FunctionEntry{279, "EVEN", 1},
    FunctionEntry{285, "FLOOR", 2},
    FunctionEntry{288, "CEILING", 2},
    FunctionEntry{298, "ODD", 1},
    FunctionEntry{325, "LARGE", 2},
    FunctionEntry{326, "SMALL", 2},
    FunctionEntry{336, "CONCATENATE", kVariable},
    FunctionEntry{337, "POWER", 2},
    FunctionEntry{344, "SUBTOTAL", kVariable},
    FunctionEntry{345, "SUMIF", kVariable},
    FunctionEntry{346, "COUNTIF", 2},
    FunctionEntry{347, "COUNTBLANK", 1},
};

// Ptg numbers in the reference class; the value class adds 0x20, the array
// class 0x40.
enum Ptg : quint8 {
    PtgExp = 0x01,
    PtgAdd = 0x03, // to PtgNe (0x0E): the binary operators
    PtgNe = 0x0E,
    PtgIsect = 0x0F,
    PtgUnion = 0x10,
    PtgRange = 0x11,
    PtgUplus = 0x12,
    PtgUminus = 0x13,
    PtgPercent = 0x14,
    PtgParen = 0x15,
    PtgMissArg = 0x16,
    PtgStr = 0x17,
    PtgAttr = 0x19,
    PtgErr = 0x1C,
    PtgBool = 0x1D,
    PtgInt = 0x1E,
    PtgNum = 0x1F,
    PtgArray = 0x20,
    PtgFunc = 0x21,
    PtgFuncVar = 0x22,
    PtgName = 0x23,
    PtgRef = 0x24,
    PtgArea = 0x25,
    PtgMemArea = 0x26,
    PtgMemErr = 0x27,
    PtgMemNoMem = 0x28,
    PtgMemFunc = 0x29,
    PtgRefErr = 0x2A,
    PtgAreaErr = 0x2B,
    PtgRefN = 0x2C,
    PtgAreaN = 0x2D,
    PtgNameX = 0x39,
    PtgRef3d = 0x3A,
    PtgArea3d = 0x3B,
    PtgRefErr3d = 0x3C,
    PtgAreaErr3d = 0x3D,
};

constexpr std::array kBinaryOperators = {
    FormulaOperator::Add,   FormulaOperator::Subtract,       FormulaOperator::Multiply, FormulaOperator::Divide,
    FormulaOperator::Power, FormulaOperator::Concatenate,    FormulaOperator::Less,     FormulaOperator::LessOrEqual,
    FormulaOperator::Equal, FormulaOperator::GreaterOrEqual, FormulaOperator::Greater,  FormulaOperator::NotEqual,
};

constexpr quint16 kColumnRelative = 0x4000;
constexpr quint16 kRowRelative = 0x8000;
constexpr quint8 kErrorRef = 0x17;

// rw and col of ptgRef and ptgArea: coordinates, relative ones made offsets
// from the anchor.
FormulaCellRef cellRef(quint16 row, quint16 column, const FormulaContext &context)
{
    FormulaCellRef ref;
    ref.rowRelative = column & kRowRelative;
    ref.columnRelative = column & kColumnRelative;
    ref.row = row - (ref.rowRelative ? context.anchorRow : 0);
    ref.column = (column & 0xFF) - (ref.columnRelative ? context.anchorColumn : 0);
    return ref;
}

// rw and col of ptgRefN and ptgAreaN: a relative row is a signed 16-bit
// offset, a relative column a signed 8-bit one.
FormulaCellRef offsetRef(quint16 row, quint16 column)
{
    FormulaCellRef ref;
    ref.rowRelative = column & kRowRelative;
    ref.columnRelative = column & kColumnRelative;
    ref.row = ref.rowRelative ? qint16(row) : row;
    ref.column = ref.columnRelative ? qint8(column & 0xFF) : (column & 0xFF);
    return ref;
}

FormulaToken unknown(const QString &what)
{
    FormulaToken token;
    token.kind = Kind::Unknown;
    token.text = what;
    return token;
}

} // namespace

BuiltInFunction builtInFunction(quint16 index)
{
    for (const FunctionEntry &entry : kFunctions) {
        if (entry.index == index)
            return {entry.name, entry.arguments};
    }
    return {};
}

model::FormulaTokens readFormulaTokens(BiffCursor &in, qsizetype size, const FormulaContext &context)
{
    in.require(size);
    const qsizetype end = in.position() + size;
    model::FormulaTokens tokens;
    while (in.position() < end) {
        const quint8 ptg = in.readU8();
        const quint8 base = ptg >= 0x20 ? quint8(((ptg - 0x20) & 0x1F) + 0x20) : (ptg & 0x3F);
        FormulaToken token;
        switch (base) {
        case PtgUplus:
        case PtgUminus:
        case PtgPercent:
            token.kind = Kind::Operator;
            token.op = base == PtgUplus    ? FormulaOperator::UnaryPlus
                       : base == PtgUminus ? FormulaOperator::UnaryMinus
                                           : FormulaOperator::Percent;
            break;
        case PtgParen: continue;
        case PtgMissArg: token.kind = Kind::Missing; break;
        case PtgStr: {
            token.kind = Kind::Text;
            const quint8 count = in.readU8();
            token.text = in.readUnicodeChars(count, in.readU8());
            break;
        }
        case PtgAttr: {
            const quint8 flags = in.readU8();
            const quint16 data = in.readU16();
            if (flags & 0x04) // tAttrChoose: a jump table follows
                in.skip((qsizetype(data) + 1) * 2);
            if (flags & 0x10) { // tAttrSum: SUM of the one value before it
                token.kind = Kind::Function;
                token.text = QStringLiteral("SUM");
                token.arguments = 1;
                break;
            }
            continue; // volatility, jumps and spaces change no value
        }
        case PtgErr:
            token.kind = Kind::Error;
            token.number = in.readU8();
            break;
        case PtgBool:
            token.kind = Kind::Boolean;
            token.number = in.readU8() ? 1 : 0;
            break;
        case PtgInt: token.number = in.readU16(); break;
        case PtgNum: token.number = in.readF64(); break;
        case PtgFunc:
        case PtgFuncVar: {
            int arguments = base == PtgFuncVar ? (in.readU8() & 0x7F) : 0;
            const quint16 index = in.readU16() & 0x7FFF;
            const BuiltInFunction function = builtInFunction(index);
            if (*function.name == 0 || (base == PtgFunc && function.arguments < 0)) {
                tokens.push_back(unknown(QStringLiteral("function %1").arg(index)));
                in.skip(end - in.position());
                return tokens;
            }
            if (base == PtgFunc)
                arguments = function.arguments;
            token.kind = Kind::Function;
            token.text = QLatin1String(function.name);
            token.arguments = arguments;
            break;
        }
        case PtgRef:
        case PtgRefN: {
            const quint16 row = in.readU16();
            const quint16 column = in.readU16();
            token.kind = Kind::Reference;
            token.first = base == PtgRef ? cellRef(row, column, context) : offsetRef(row, column);
            token.last = token.first;
            break;
        }
        case PtgArea:
        case PtgAreaN: {
            const quint16 rows[2] = {in.readU16(), in.readU16()};
            const quint16 columns[2] = {in.readU16(), in.readU16()};
            token.kind = Kind::Area;
            token.first = base == PtgArea ? cellRef(rows[0], columns[0], context) : offsetRef(rows[0], columns[0]);
            token.last = base == PtgArea ? cellRef(rows[1], columns[1], context) : offsetRef(rows[1], columns[1]);
            break;
        }
        case PtgRef3d:
        case PtgArea3d: {
            const quint16 xti = in.readU16();
            if (xti < context.externSheetNames.size())
                token.sheet = context.externSheetNames[xti];
            token.otherWorkbook = token.sheet.isEmpty();
            if (base == PtgRef3d) {
                const quint16 row = in.readU16();
                const quint16 column = in.readU16();
                token.kind = Kind::Reference;
                token.first = cellRef(row, column, context);
                token.last = token.first;
            } else {
                const quint16 rows[2] = {in.readU16(), in.readU16()};
                const quint16 columns[2] = {in.readU16(), in.readU16()};
                token.kind = Kind::Area;
                token.first = cellRef(rows[0], columns[0], context);
                token.last = cellRef(rows[1], columns[1], context);
            }
            break;
        }
        case PtgRefErr:
        case PtgAreaErr:
        case PtgRefErr3d:
        case PtgAreaErr3d:
            in.skip(base == PtgRefErr ? 4 : base == PtgAreaErr ? 8 : base == PtgRefErr3d ? 6 : 10);
            token.kind = Kind::Error;
            token.number = kErrorRef;
            break;
        default:
            if (base >= PtgAdd && base <= PtgNe) {
                token.kind = Kind::Operator;
                token.op = kBinaryOperators[size_t(base - PtgAdd)];
                break;
            }
            tokens.push_back(unknown(QStringLiteral("token 0x%1").arg(ptg, 2, 16, QLatin1Char('0'))));
            in.skip(end - in.position());
            return tokens;
        }
        tokens.push_back(std::move(token));
    }
    if (in.position() > end)
        in.fail(QStringLiteral("a formula token runs past the formula"));
    return tokens;
}

} // namespace quillary::readers::xls
