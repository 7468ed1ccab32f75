#include "Inicio.h"
#include "MessageBoxWatcher.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QtTest>

// The box of a start that could not open the database: under its fixed sentence, the reason, with the path
// whole on its line.
class TestCaixaInicio : public QObject
{
    Q_OBJECT

private slots:
    void theBoxSaysWhyWithThePathWhole();
};

void TestCaixaInicio::theBoxSaysWhyWithThePathWhole()
{
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    // Hyphens and slashes, where a line may otherwise break.
    const QString folder = exe.filePath(QStringLiteral("dados-da-farmacia/copia-de-seguranca/base-de-2024"));
    QVERIFY(TestDatabase::writeConfig(exe.path(), folder));

    MessageBoxWatcher boxes;
    QString reason;
    boxes.whileOpen = [&](QMessageBox* box) { reason = box->informativeText(); };
    {
        Inicio inicio(*qApp);
        QVERIFY(!inicio.abreBanco(exe.path()));
    }

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Erro!"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erro ao abrir banco de dados"));
    // What the user reads: the word joiners that hold the path together show nothing.
    const QString prefix = QStringLiteral("Arquivo não encontrado: ");
    const QString path = folder + QStringLiteral("/mxskin99.skn");
    QCOMPARE(QString(reason).remove(QChar(0x2060)), prefix + path);

    // The line may break before the path (before the word ahead of it: no line breaks before a slash), never
    // inside it.
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, reason);
    lines.setPosition(int(prefix.size()));
    QVERIFY(lines.toPreviousBoundary() > 0);
    lines.setPosition(int(prefix.size()));
    const qsizetype next = lines.toNextBoundary();
    QVERIFY2(
        next == reason.size(),
        qPrintable(QStringLiteral("the line may break before \"%1\"").arg(reason.mid(next).remove(QChar(0x2060)))));
}

QTEST_MAIN(TestCaixaInicio)
#include "TestCaixaInicio.moc"
