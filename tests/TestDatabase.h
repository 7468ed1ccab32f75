#pragma once

#include <QString>
#include <QStringList>

/// Builds a fresh embedded Firebird database for a test: SQL dialect 3, WIN1252 with the Brazilian
/// collation, the database contract unless told otherwise, then the given SQL (UTF-8, statements ending
/// in ';'). Each test uses its own file: the embedded engine opens a file for one process at a time.
namespace TestDatabase {

/// The contract script that creates the system's tables and procedures.
QString contractScript();

/// Creates path; returns an empty string on success, else what isql printed.
QString create(const QString& path, const QString& sql, bool withContract = true);

/// A Zelquimo.INI whose "Caminho" is folder, written into iniFolder.
void writeConfig(const QString& iniFolder, const QString& caminho);

} // namespace TestDatabase
