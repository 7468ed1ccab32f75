#pragma once

#include <functional>
#include <QString>
#include <QStringList>

class Query;

/// Builds a fresh embedded Firebird database for a test: SQL dialect 3, WIN1252 with the Brazilian
/// collation, the database contract unless told otherwise, then the given SQL (UTF-8, statements ending
/// in ';'). Each test uses its own file: the embedded engine opens a file for one process at a time.
namespace TestDatabase {

/// Creates path with DatabaseBuilder; returns an empty string on success, else the engine's message. In a
/// read-only run the new database is left in the engine's read-only mode.
QString create(const QString& path, const QString& sql, bool withContract = true);

/// Runs steps that reach the engine. An engine error (or another exception) they let out fails the current
/// test with the engine's message (or the exception's) and gives false: escaping the test function, it would end the
/// whole test program (QtTest rethrows it), the rest of the tests unrun. Use it as `if (!TestDatabase::runSteps(...))
/// return;` or as a test's only statement.
bool runSteps(const std::function<void()>& steps, const char* file, int line);

/// Whether the suite runs against read-only databases: ZELQUIMO_TEST_READ_ONLY set to anything but "0".
bool readOnlyRun();

/// Puts a database that nobody has open into the engine's read-only mode, or back into read-write mode.
/// Returns an empty string on success, else the engine's message.
QString setReadOnly(const QString& path, bool readOnly = true);

/// SQL for a table `table (id, nome)` of `count` rows numbered from 1, named prefix + the number padded to
/// `digits` digits: a long list made on the server in one statement.
QString numberedRows(const QString& table, int count, const QString& prefix, int digits);

/// SQL for `count` products of one laboratory in list order, product i named "PRODUTO " + i in five digits (row
/// i - 1 of the products window's list: productName()).
QString numberedProducts(int count);
QString productName(int row);

/// Every row of an open query, its fields read by name and joined with '|'.
QStringList rowsOf(Query& q, const QStringList& fields);

/// A Zelquimo.INI whose "Caminho" is caminho, then the further sections in more (CRLF lines), written into
/// iniFolder; false when it could not be written.
bool writeConfig(const QString& iniFolder, const QString& caminho, const QString& more = QString());

/// A ZelquimoLogin.INI for user, with "Senha" when password is not null, written into iniFolder and
/// readable by its owner only; false when it could not be written.
bool writeLogin(const QString& iniFolder, const QString& user, const QString& password = QString());

} // namespace TestDatabase
