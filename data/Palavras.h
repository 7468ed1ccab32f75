#pragma once

#include <QString>
#include <QStringList>

/// The words of the search by any word, as the database's word index (produto_palavra, filled by its
/// procedure monta_palavras) keeps them: runs of letters and digits, upper-cased and without accents as
/// Win1252::fold maps them, each at most kMaiorPalavra letters.
namespace Palavras {

constexpr int kMaiorPalavra = 40;

/// The words of a text in their order, repeats included; a character outside the code page separates words.
QStringList palavras(const QString& texto);

} // namespace Palavras
