#pragma once

#include <QHash>
#include <QObject>
#include <QString>

/// The skin component of the main window: names a skin file and, once switched on, loads it. A missing
/// file loads nothing and says nothing: the windows keep the standard look.
///
/// The file is written in the syntax of a Qt style sheet: rules of selectors ("QLineEdit", "QLineEdit:focus",
/// "QHeaderView::section") and declarations. The skin is never handed to Qt as a style sheet: the program
/// reads the colours and borders it gives each kind of control (value()) and draws them itself, so that no
/// control's font or size changes with the skin.
class TSkinData : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QString skinFile() const { return m_skinFile; }
    void setSkinFile(const QString& formedPath) { m_skinFile = formedPath; }

    bool active() const { return m_active; }
    /// Switching on loads the skin file; a file that exists but cannot be read throws std::runtime_error
    /// and leaves the skin off.
    void setActive(bool active);
    /// The skin's text as read; empty for the standard look.
    QString styleSheet() const { return m_styleSheet; }

    /// What the skin gives `property` for the one selector (as written in the file, blanks collapsed), the
    /// last declaration winning; empty when it says nothing. The shorthands "background" and "border",
    /// "border-<side>", "border-color", "border-width" and "border-style" also give their parts, one a side
    /// ("border-top-color", "border-left-style", ...), and "background" gives "background-color".
    QString value(const QString& selector, const QString& property) const;

    /// The skin file's path for a message: as the user wrote the data folder, with the file name joined by
    /// the folder's own kind of separator.
    static QString displayPath(const QString& formedPath);

signals:
    /// The skin's text changed (empty: the standard look).
    void styleSheetChanged(const QString& styleSheet);

private:
    using Declarations = QHash<QString, QString>;
    static QHash<QString, Declarations> parse(const QString& text);

    QString m_skinFile;
    QString m_styleSheet;
    QHash<QString, Declarations> m_rules;
    bool m_active = false;
};
