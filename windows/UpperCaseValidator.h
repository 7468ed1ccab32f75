#pragma once

#include <QValidator>

/// Makes a search box upper-case what is typed or pasted before the box takes it, one character for one,
/// so the cursor stays where it was and each change is reported once, already upper-cased.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};
