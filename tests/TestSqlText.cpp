/*
 * Checks the rewriting of the program's SQL into text the database engine accepts. Each data row
 * holds a statement, the expected text and the expected parameter names, and testAdapt passes the
 * statement through adaptSqlForEngine and compares both results exactly. The rows cover named
 * parameters, text that must be copied untouched, a reserved table name and one particular join;
 * several mix these, because the rules must not disturb each other.
 */
#include "SqlText.h"

#include <QTest>

class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void testAdapt_data();
    void testAdapt();
};

void TestSqlText::testAdapt_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("no parameters") << "Select lab_codigo From laboratorio"
                                   << "Select lab_codigo From laboratorio" << QStringList();
    QTest::newRow("one parameter") << "Select * From detalhes_produto(:pCodProduto);"
                                   << "Select * From detalhes_produto(?);" << QStringList{"pCodProduto"};
    // Names may hold digits, underscores and dollar signs, so ":x$y" is one parameter and not ":x"
    // followed by text.
    QTest::newRow("names in order") << "Where a = :First and b = :second_2 and c=:x$y"
                                    << "Where a = ? and b = ? and c=?" << QStringList{"First", "second_2", "x$y"};
    // The list runs parallel to the question marks: three marks give three names, repeats
    // included. Each keeps the case it was written in, so "p" and "P" both appear.
    QTest::newRow("repeated name listed per use") << "Where a = :p Or b = :q Or c = :P"
                                                  << "Where a = ? Or b = ? Or c = ?" << QStringList{"p", "q", "P"};
    QTest::newRow("parameter across lines")
        << "Where (apr_codigo_pro = :pCodProduto)\r\nOrder By apr_descricao"
        << "Where (apr_codigo_pro = ?)\r\nOrder By apr_descricao" << QStringList{"pCodProduto"};
    // A colon followed by another colon, a space or a quote starts no parameter and stays in the
    // text.
    QTest::newRow("colon not before a name") << "Select a :: b, ': ' From t Where x = : 1"
                                             << "Select a :: b, ': ' From t Where x = : 1" << QStringList();

    QTest::newRow("colon in a literal") << "Select 'a:b' From t Where c = :c"
                                        << "Select 'a:b' From t Where c = ?" << QStringList{"c"};
    // The doubled quote does not end the literal, so ":x" is still inside it and only ":c" is
    // replaced.
    QTest::newRow("colon after a doubled quote") << "Select 'it''s :x' From t Where c = :c"
                                                 << "Select 'it''s :x' From t Where c = ?" << QStringList{"c"};
    QTest::newRow("colon in a quoted identifier") << "Select \"a:b\" From t Where c = :c"
                                                  << "Select \"a:b\" From t Where c = ?" << QStringList{"c"};
    // A line comment ends with its line, so ":skip" is left alone while ":c" on the next line
    // counts.
    QTest::newRow("colon in a line comment") << "Select a -- :skip\r\nFrom t Where c = :c"
                                             << "Select a -- :skip\r\nFrom t Where c = ?" << QStringList{"c"};
    QTest::newRow("colon in a block comment")
        << "Select a /* :skip\r\n :also */ From t Where c = :c"
        << "Select a /* :skip\r\n :also */ From t Where c = ?" << QStringList{"c"};
    // A literal that is never closed runs to the end of the text, which comes back unchanged and
    // without names.
    QTest::newRow("unterminated literal") << "Select ':x"
                                          << "Select ':x" << QStringList();

    // A quoted name is case-sensitive and unquoted names are stored in upper case, so the
    // replacement has to be "SIMILAR" however the statement spells it.
    QTest::newRow("reserved table name qualified")
        << "Select Similar.sim_codigo, Similar.sim_nome  From Similar"
        << "Select \"SIMILAR\".sim_codigo, \"SIMILAR\".sim_nome  From \"SIMILAR\"" << QStringList();
    QTest::newRow("reserved table name lower case") << "select similar.sim_nome from similar"
                                                    << "select \"SIMILAR\".sim_nome from \"SIMILAR\"" << QStringList();
    QTest::newRow("reserved table name with parameter")
        << "Select * From Similar Where sim_codigo = :c"
        << "Select * From \"SIMILAR\" Where sim_codigo = ?" << QStringList{"c"};
    QTest::newRow("reserved word in a literal") << "Select 'Similar' From t"
                                                << "Select 'Similar' From t" << QStringList();
    // Only a whole identifier matches; a letter, digit or underscore next to the word makes it
    // another name.
    QTest::newRow("longer identifiers") << "Select SimilarX, sim_similar, Similares, similar1 From t"
                                        << "Select SimilarX, sim_similar, Similares, similar1 From t" << QStringList();
    QTest::newRow("already quoted") << "Select \"Similar\".x From \"SIMILAR\""
                                    << "Select \"Similar\".x From \"SIMILAR\"" << QStringList();
    QTest::newRow("reserved word in comments") << "Select a /* Similar */ From t -- similar"
                                               << "Select a /* Similar */ From t -- similar" << QStringList();
    // Spaces are put in where the new quotes would touch others. Without them, "SIMILAR""s" would
    // read as a single identifier containing a quote.
    QTest::newRow("reserved word beside quoted identifiers")
        << "Select \"s\".x From Similar\"s\" Join \"a\"similar"
        << "Select \"s\".x From \"SIMILAR\" \"s\" Join \"a\" \"SIMILAR\"" << QStringList();
    // The name after a colon is taken as a parameter first, so it reaches the list unquoted.
    QTest::newRow("parameter named like the reserved word") << "Where a = :similar"
                                                            << "Where a = ?" << QStringList{"similar"};
    // Adding 0 keeps the value but makes the column an expression, so an index on the plain column
    // no longer serves this side of the join. The same column compared with 86 stays as it is.
    QTest::newRow("laboratory join")
        << "From Produto Inner Join Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab) Where "
           "(Produto.pro_codigo_lab = 86)"
        << "From Produto Inner Join Laboratorio on (Laboratorio.lab_codigo = Produto.pro_codigo_lab + 0) Where "
           "(Produto.pro_codigo_lab = 86)"
        << QStringList();
    // The pair is recognised whatever its case and spacing, and the original spelling is kept in
    // front of the added " + 0".
    QTest::newRow("laboratory join, other case and spacing")
        << "on (laboratorio . LAB_CODIGO=produto.Pro_Codigo_Lab)"
        << "on (laboratorio . LAB_CODIGO=produto.Pro_Codigo_Lab + 0)" << QStringList();
    // None of the three may change: the first column name merely starts alike, and the other two
    // lie in a literal and a comment.
    QTest::newRow("laboratory join: longer names, literal, comment")
        << "on Laboratorio.lab_codigo = Produto.pro_codigo_lab2 Where x = 'Laboratorio.lab_codigo = "
           "Produto.pro_codigo_lab' -- Laboratorio.lab_codigo = Produto.pro_codigo_lab"
        << "on Laboratorio.lab_codigo = Produto.pro_codigo_lab2 Where x = 'Laboratorio.lab_codigo = "
           "Produto.pro_codigo_lab' -- Laboratorio.lab_codigo = Produto.pro_codigo_lab"
        << QStringList();
}

void TestSqlText::testAdapt()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    const EngineSql engine = adaptSqlForEngine(sql);
    QCOMPARE(engine.text, text);
    QCOMPARE(engine.parameterNames, names);
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "TestSqlText.moc"
