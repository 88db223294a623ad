// The conditions of «@if»: one comparison of two operands, or one value tested for > 0.
// A condition is read once and then tested against the variables as often as it runs.
#pragma once

#include <cstdint>

#include <QString>

class TQivVariables;

class TCondition
{
public:
    // «a», «!a», «a >= 2», «not a <> b». Fails on a text that is no condition, with the
    // message the author sees.
    explicit TCondition(const QString &text);

    bool Eval(const TQivVariables &vars) const;

private:
    enum class TCompare
    {
        // Only the first operand, tested for > 0.
        None,
        Equal,
        NotEqual,
        Less,
        LessEqual,
        Greater,
        GreaterEqual
    };

    // "true", "false" and integers are values; any other word names a variable, 0 when
    // undefined.
    struct TOperand
    {
        QString Variable;
        int32_t Value = 0;
        bool IsVariable = false;

        TOperand() = default;
        explicit TOperand(QStringView text);
        int32_t Eval(const TQivVariables &vars) const;
    };

    TOperand FFirst;
    TOperand FSecond;
    TCompare FCompare = TCompare::None;
    bool FNegate = false;
};

// "true", "false", an integer, or else the variable of that name (0 when undefined).
int32_t EvalOperand(QStringView text, const TQivVariables &vars);
// Reads the condition and tests it at once.
bool EvalCondition(const QString &condition, const TQivVariables &vars);
