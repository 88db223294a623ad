// Conditions: the text is read into operands and an operator once; testing it only looks
// the variables up.
#include "Condition.h"

#include "QivErrors.h"
#include "QivVariables.h"
#include "TypeUtils.h"

namespace {

// The space is the one blank that ends a word; a tab stays part of it.
bool EndsWord(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('!') || c == QLatin1Char('<')
        || c == QLatin1Char('>') || c == QLatin1Char('=');
}

bool IsOperatorChar(QChar c)
{
    return c == QLatin1Char('!') || c == QLatin1Char('<') || c == QLatin1Char('>')
        || c == QLatin1Char('=');
}

} // namespace

// Numbers are tried before names, so a variable whose name reads as an integer cannot be reached
// from a condition.
TCondition::TOperand::TOperand(QStringView text)
{
    if (SameIdent(text, "true")) {
        Value = 1;
    } else if (SameIdent(text, "false")) {
        Value = 0;
    } else if (!TryStrToInt(text, Value)) {
        // Set again so that Value is 0 whatever the failed conversion left in it.
        Value = 0;
        Variable = text.toString();
        IsVariable = true;
    }
}

int32_t TCondition::TOperand::Eval(const TQivVariables &vars) const
{
    return IsVariable ? vars.ValueOf(Variable) : Value;
}

TCondition::TCondition(const QString &condition)
{
    if (condition.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal empty condition."));
    }
    // These two helpers only build the error; the caller throws it.
    auto syntax = [&condition](const QString &what) {
        return EQivError(
            QStringLiteral("Illegal syntax in expression \"%1\": %2").arg(condition, what));
    };
    auto illegalOperator = [&condition] {
        return EQivError(
            QStringLiteral("Illegal comparison operator in expression \"%1\".").arg(condition));
    };

    // The text ends at a NUL character, as a C string would.
    qsizetype n = condition.indexOf(QChar(0));
    if (n < 0) {
        n = condition.size();
    }
    // A view into condition, valid just during construction; TOperand copies a variable's name out
    // of it.
    const QStringView text = QStringView(condition).left(n);
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i] == QLatin1Char(' ')) {
            ++i;
        }
    };
    auto readWord = [&] {
        const qsizetype start = i;
        while (i < n && !EndsWord(text[i])) {
            ++i;
        }
        return text.mid(start, i - start);
    };

    QStringView first;
    // Skips any mix of blanks, "!" and "not" before the first operand. Each "!" flips FNegate, so
    // "!!a" tests the same as "a", while "not !a" is negated once, by the "!".
    for (;;) {
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('!'))) {
            if (text[i] == QLatin1Char('!')) {
                FNegate = !FNegate;
            }
            ++i;
        }
        first = readWord();
        // "not" is a prefix word that changes nothing; it must stand apart from what follows.
        if (first != QLatin1String("not")) {
            break;
        }
        // A "not" at the end or right before a comparison, as in "not=1", fails here, so a
        // variable called "not" cannot be the first operand.
        if (i >= n || (text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('!'))) {
            throw syntax(QStringLiteral("variable name/value expected at position 1."));
        }
    }
    if (first.isEmpty()) {
        throw syntax(QStringLiteral("variable name/value expected at position 1."));
    }
    FFirst = TOperand(first);

    skipBlanks();
    // One operand alone is a whole condition; FCompare stays None and FSecond is not used.
    if (i >= n) {
        return;
    }

    const QChar c = text[i];
    // At the end of the text this is a null character, which equals no operator character, so a
    // final "<" or ">" reads as the short operator.
    const QChar next = i + 1 < n ? text[i + 1] : QChar();
    if (c == QLatin1Char('=')) {
        FCompare = TCompare::Equal;
        ++i;
        // A quote right after "=" is passed over, as older stories write «a="1».
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
        }
    } else if (c == QLatin1Char('!')) {
        if (next != QLatin1Char('=')) {
            throw illegalOperator();
        }
        FCompare = TCompare::NotEqual;
        i += 2;
    } else if (c == QLatin1Char('<')) {
        // "<" may open three operators: "<=", "<>" (the same as "!=") and plain "<". Just the
        // plain one takes a single character, which decides how far i moves on.
        FCompare = next == QLatin1Char('=') ? TCompare::LessEqual
            : next == QLatin1Char('>')      ? TCompare::NotEqual
                                            : TCompare::Less;
        i += FCompare == TCompare::Less ? 1 : 2;
    } else if (c == QLatin1Char('>')) {
        FCompare = next == QLatin1Char('=') ? TCompare::GreaterEqual : TCompare::Greater;
        i += FCompare == TCompare::Greater ? 1 : 2;
    } else {
        throw syntax(QStringLiteral("comparison operator expected."));
    }

    skipBlanks();
    // Catches operators left over after the one just read, such as the second "=" of "a == b" or
    // the "<" of "a =< b", before readWord would return an empty word and give a less exact
    // message.
    if (i < n && IsOperatorChar(text[i])) {
        throw illegalOperator();
    }
    const QStringView second = readWord();
    if (second.isEmpty()) {
        throw syntax(QStringLiteral("variable name/value expected at position 2."));
    }
    skipBlanks();
    // Anything after the second operand is an error, so comparisons cannot be chained: "a < b < c"
    // stops at the second "<".
    if (i < n) {
        throw syntax(QStringLiteral("too many variable name/value or comparison positions."));
    }
    FSecond = TOperand(second);
}

bool TCondition::Eval(const TQivVariables &vars) const
{
    const int32_t a = FFirst.Eval(vars);
    bool result = false;
    switch (FCompare) {
    case TCompare::None:
        // Zero and negative values are false here: a variable holding -1 fails the test "a".
        result = a > 0;
        break;
    case TCompare::Equal:
        result = a == FSecond.Eval(vars);
        break;
    case TCompare::NotEqual:
        result = a != FSecond.Eval(vars);
        break;
    case TCompare::Less:
        result = a < FSecond.Eval(vars);
        break;
    case TCompare::LessEqual:
        result = a <= FSecond.Eval(vars);
        break;
    case TCompare::Greater:
        result = a > FSecond.Eval(vars);
        break;
    case TCompare::GreaterEqual:
        result = a >= FSecond.Eval(vars);
        break;
    }
    // Negation covers the whole comparison, not the first operand: with a = 3, "!a = 2" compares 3
    // with 2, gets false and returns true.
    return result != FNegate;
}

// Follows the same order of tests as TOperand's constructor, so a word means the same in both; a
// change to one is needed in the other. The name goes to the lookup as a view, without a copy into
// an operand.
int32_t EvalOperand(QStringView text, const TQivVariables &vars)
{
    if (SameIdent(text, "true")) {
        return 1;
    }
    if (SameIdent(text, "false")) {
        return 0;
    }
    int32_t value = 0;
    if (TryStrToInt(text, value)) {
        return value;
    }
    return vars.ValueOf(text);
}

// An error in the text leaves here as the constructor's EQivError.
bool EvalCondition(const QString &condition, const TQivVariables &vars)
{
    return TCondition(condition).Eval(vars);
}
