// Loaded into a running Zelquimo by the package test (QT_QPA_GENERIC_PLUGINS=zelquimoprobe:FILE). Every
// half second it writes to FILE what the program shows: the main window's caption, its folder and engine
// settings, and for each child window its caption and the rows of its grids; beside it, the main window's
// icon at 16 pixels.

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace {

// Its timer is its child, so reporting stops when this object is destroyed.
class Reporter : public QObject
{
public:
    explicit Reporter(const QString& path) : m_path(path)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Reporter::report);
        // The timer first fires after 500 ms of a running event loop, so a program that ends
        // sooner leaves no report.
        timer->start(500);
    }

private:
    void report()
    {
        QString text;
        text += QStringLiteral("dir %1\n").arg(QCoreApplication::applicationDirPath());
        // An unset variable reads as an empty string; its line is still written, with nothing
        // after the name.
        text += QStringLiteral("FIREBIRD %1\n").arg(qEnvironmentVariable("FIREBIRD"));
        text += QStringLiteral("FIREBIRD_LOCK %1\n").arg(qEnvironmentVariable("FIREBIRD_LOCK"));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<QMainWindow*>(top);
            // Other top-level widgets, such as dialogs, and a main window still hidden give no
            // lines.
            if (!main || !main->isVisible()) {
                continue;
            }
            text += QStringLiteral("main %1\n").arg(main->windowTitle());
            main->windowIcon().pixmap(QSize(16, 16)).save(m_path + QStringLiteral(".icon16.png"));
            const auto* area = main->findChild<QMdiArea*>();
            for (QMdiSubWindow* child : area ? area->subWindowList() : QList<QMdiSubWindow*>()) {
                text += QStringLiteral("child %1\n").arg(child->windowTitle());
                // The search goes down through all descendants. QHeaderView is a QAbstractItemView
                // too, so a table's headers get their own grid and row lines from the table's
                // model.
                for (QAbstractItemView* view : child->findChildren<QAbstractItemView*>()) {
                    const QAbstractItemModel* model = view->model();
                    if (!model) {
                        continue;
                    }
                    // A model that loads in steps counts just the rows fetched so far.
                    text += QStringLiteral("grid %1 rows %2\n").arg(view->objectName()).arg(model->rowCount());
                    // Three rows at most keep the report short: a model with 2 rows writes rows 0
                    // and 1, an empty one none.
                    for (int row = 0; row < qMin(3, model->rowCount()); ++row) {
                        QStringList cells;
                        for (int column = 0; column < model->columnCount(); ++column) {
                            cells << model->index(row, column).data().toString();
                        }
                        text += QStringLiteral("row %1\n").arg(cells.join(QLatin1Char('|')));
                    }
                }
            }
        }
        // QSaveFile writes to a temporary file and replaces the target at commit, so a reader
        // finds the previous report or the new one, never half of one. When the open fails, the
        // next tick tries again.
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    }

    QString m_path;
};

} // namespace

class ZelquimoProbe : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    // The plugin's key is ignored; the text after the colon in QT_QPA_GENERIC_PLUGINS is the path.
    // The reporter has no parent, so it belongs to the caller.
    QObject* create(const QString&, const QString& reportFile) override { return new Reporter(reportFile); }
};

#include "ZelquimoProbe.moc"
