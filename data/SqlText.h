#pragma once

#include <QString>
#include <QStringList>

/// A query text as the engine must see it: named parameters (":name") replaced by positional markers
/// and identifiers that the engine reserves quoted. String literals, quoted identifiers and comments are
/// left alone.
struct EngineSql
{
    QString text;
    /// One entry per "?" in text, in order; a name that repeats in the source appears once per use.
    QStringList parameterNames;
};

EngineSql adaptSqlForEngine(const QString& sql);

/// The statements of an isql script, split on its terminator (SET TERM honoured), comments dropped.
QStringList splitScript(const QString& script);
