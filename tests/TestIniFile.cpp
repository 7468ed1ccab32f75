/*
 * Checks IniFile::readString against small INI texts written to a scratch folder. Qt Test runs
 * testRead() once for each row of testRead_data(), with a new folder from init() each time: the
 * row's bytes are written, one key is read back and the result compared. The fallback passed there
 * is the word "default", so a row expecting "default" says the key must not be found, while an
 * empty expected value says it was found and is empty.
 */
#include "IniFile.h"

#include <memory>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void testMissingFile();
    void testRead_data();
    void testRead();

private:
    QString writeIni(const QByteArray& content);

    // QTemporaryDir deletes its folder when destroyed, so replacing the pointer in init() also
    // removes what the previous row wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Gives the path, or a null string if the write failed. QVERIFY cannot be used here, because it
// returns without a value; the caller checks the result instead.
QString TestIniFile::writeIni(const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("Zelquimo.INI"));
    QFile file(path);
    // Opened without QIODevice::Text, so the line ends reach the disk exactly as the row gives
    // them.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        return QString();
    }
    return path;
}

void TestIniFile::testMissingFile()
{
    // The folder is new and empty, so this path cannot exist.
    const IniFile ini(m_dir->filePath(QStringLiteral("absent.ini")));
    QCOMPARE(ini.readString("Skins", "Caminho", "default"), QString("default"));
    // QString compares null and empty as equal, so this asks only for an empty result.
    QCOMPARE(ini.readString("Skins", "Caminho"), QString());
}

void TestIniFile::testRead_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[Skins]\nCaminho=D:\\Dados\n") << "Skins"
                           << "Caminho"
                           << "D:\\Dados";
    QTest::newRow("missing section") << QByteArray("[Outra]\nCaminho=D:\\Dados\n") << "Skins"
                                     << "Caminho"
                                     << "default";
    // One name is longer than the key asked for and one is shorter, so a match by prefix in either
    // direction would be caught.
    QTest::newRow("missing key") << QByteArray("[Skins]\nCaminhos=D:\\Dados\nCam=x\n") << "Skins"
                                 << "Caminho"
                                 << "default";
    QTest::newRow("key in another section") << QByteArray("[Outra]\nCaminho=x\n[Skins]\nTema=y\n") << "Skins"
                                            << "Caminho"
                                            << "default";
    QTest::newRow("key before any section") << QByteArray("Caminho=x\n[Skins]\n") << "Skins"
                                            << "Caminho"
                                            << "default";
    QTest::newRow("empty value is not the default") << QByteArray("[Skins]\nCaminho=\n") << "Skins"
                                                    << "Caminho"
                                                    << "";
    QTest::newRow("names without regard to case") << QByteArray("[SKINS]\ncaminho=x\n") << "skins"
                                                  << "CAMINHO"
                                                  << "x";
    // The blank inside "D:\A B" stays; only those at the ends go.
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Skins ]  \n  Caminho \t=   D:\\A B  \t\n") << "Skins"
        << "Caminho"
        << "D:\\A B";
    // Blanks are trimmed outside the quotes only, so those inside them survive.
    QTest::newRow("double quotes dropped") << QByteArray("[Skins]\nCaminho=\" D:\\A \"\n") << "Skins"
                                           << "Caminho"
                                           << " D:\\A ";
    QTest::newRow("single quotes dropped") << QByteArray("[Skins]\nCaminho='D:\\A'\n") << "Skins"
                                           << "Caminho"
                                           << "D:\\A";
    QTest::newRow("unmatched quotes kept") << QByteArray("[Skins]\nCaminho=\"D:\\A'\n") << "Skins"
                                           << "Caminho"
                                           << "\"D:\\A'";
    // The lone quote is both first and last character; a pair needs a length of at least two.
    QTest::newRow("lone quote kept") << QByteArray("[Skins]\nCaminho=\"\n") << "Skins"
                                     << "Caminho"
                                     << "\"";
    // A backslash before the line end neither joins the next line nor escapes anything.
    QTest::newRow("trailing backslash kept") << QByteArray("[Skins]\nCaminho=C:\\Dados\\Zelquimo\\\n") << "Skins"
                                             << "Caminho"
                                             << "C:\\Dados\\Zelquimo\\";
    // A semicolon starts a comment only at the start of a line.
    QTest::newRow("comment lines ignored, semicolon in a value kept")
        << QByteArray("[Skins]\n;Caminho=comentado\n  ; Caminho=x\nCaminho=D:\\a;b ; nota\n") << "Skins"
        << "Caminho"
        << "D:\\a;b ; nota";
    // [skins] matches the name asked for, but the search ends with the first match even though
    // that one lacks the key.
    QTest::newRow("only the first section of a name")
        << QByteArray("[Skins]\nTema=a\n[Outra]\nx=1\n[skins]\nCaminho=segundo\n") << "Skins"
        << "Caminho"
        << "default";
    QTest::newRow("first section wins over a later one")
        << QByteArray("[Skins]\nCaminho=primeiro\n[Skins]\nCaminho=segundo\n") << "Skins"
        << "Caminho"
        << "primeiro";
    QTest::newRow("CRLF line ends") << QByteArray("[Skins]\r\nCaminho=D:\\Dados\\\r\nTema=x\r\n") << "Skins"
                                    << "Caminho"
                                    << "D:\\Dados\\";
    QTest::newRow("UTF-8 value") << QByteArray("[Skins]\r\nCaminho=C:\\Farmácia\\Ação\r\n") << "Skins"
                                 << "Caminho" << QString::fromUtf8("C:\\Farmácia\\Ação");
    // A mark left in place would stand before the bracket and hide the section header.
    QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xEF\xBB\xBF[Skins]\r\nCaminho=x\r\n") << "Skins"
                                                << "Caminho"
                                                << "x";
    // C1 before "g" and E3 before "o" are not valid UTF-8, so these bytes must be read one by one
    // as Á and ã.
    QTest::newRow("ANSI value") << QByteArray("[Skins]\r\nCaminho=C:\\\xC1gua\\S\xE3o\r\n") << "Skins"
                                << "Caminho" << QString::fromUtf8("C:\\Água\\São");
}

void TestIniFile::testRead()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = writeIni(content);
    // Without this check, a failed write would let the rows that expect "default" pass on a
    // missing file.
    QVERIFY(!path.isEmpty());
    QCOMPARE(IniFile(path).readString(section, key, QStringLiteral("default")), expected);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
