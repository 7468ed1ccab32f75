#pragma once

#include <QObject>
#include <QString>

/// The skin component of the main window: names a skin file (a Qt style sheet) and, once switched on,
/// loads it. A missing file loads nothing and says nothing: the windows keep the standard look.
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
    QString styleSheet() const { return m_styleSheet; }

signals:
    /// The style sheet to apply to the application; empty for the standard look.
    void styleSheetChanged(const QString& styleSheet);

private:
    QString m_skinFile;
    QString m_styleSheet;
    bool m_active = false;
};
