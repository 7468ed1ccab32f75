#pragma once

#include <optional>
#include <QList>
#include <QPair>
#include <QString>

/// The product list of the search by any word and by registration code: a one-line list text in the shape of
/// every product list (the list's head, a join, the tail) whose searched texts are parameters, never part of
/// the SQL text.
struct BuscaProdutos
{
    QString sql;
    /// A statement with the same parameters that gives a row when sql would give any, stopping at the first.
    QString prova;
    /// Each text parameter of sql (name, value), to set after the text is replaced and before the open.
    QList<QPair<QString, QString>> parametros;

    /// Products where every word of texto begins a word of their name, of one of their active ingredients'
    /// names or of their laboratory's name (produto_palavra). Nothing when texto has no word.
    static std::optional<BuscaProdutos> porPalavras(const QString& texto);
    /// Products with a presentation of this registration (9 digits: the product's, the start of the
    /// presentation's 13) or GGREM (15) code. Nothing for digits of another length.
    static std::optional<BuscaProdutos> porRegistro(const QString& digitos);
};
