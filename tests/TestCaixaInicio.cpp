#include "Inicio.h"
#include "MessageBoxWatcher.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The box of a start that could not open the database: under its fixed sentence, the reason and the file it
// names.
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
    // The reason's words, then the file it names on a line of its own, whole in the details (how that line is
    // shown when too wide is TestPrincipal::startUpBoxCopiesThePathClean's).
    const QString path = folder + QStringLiteral("/mxskin99.skn");
    QCOMPARE(reason.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Arquivo não encontrado:"));
    QCOMPARE(reason.count(QLatin1Char('\n')), 1);
    QCOMPARE(boxes.boxes[0].details.section(QLatin1Char('\n'), 0, 0), path);
}

QTEST_MAIN(TestCaixaInicio)
#include "TestCaixaInicio.moc"
