#pragma once

#include <QValidator>

/// What every search box shares, given to a box as its validator:
/// - it upper-cases what is typed or pasted before the box takes it, one character for one, so the cursor stays
///   where it was and each change is reported once, already upper-cased;
/// - a key pressed with Alt (without Ctrl, which with Alt is AltGr on some systems) that no action took types
///   nothing: Alt+letter is a command key, not text.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT

public:
    /// Watches the keys of its parent when that is a line edit.
    explicit UpperCaseValidator(QObject* parent = nullptr);

    State validate(QString& input, int& position) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
