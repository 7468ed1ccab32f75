#pragma once

#include <optional>
#include <QString>
#include <QStringList>

/// What makes two presentations interchangeable at the counter: the same active ingredients, strength and
/// pharmaceutical form, whoever makes them and whatever the pack. Read from the price list's texts when a
/// database is built; a text whose strength or form is not read exactly has no key, so it is never offered as
/// the equivalent of anything.
namespace Equivalencia {

/// A pack's content: how many units (tablets, capsules, ampoules) or how much liquid or cream, in hundredths
/// ("3 BL X 10" is 3000 of "un", "FR X 150 ML" 15000 of "mL", "BG X 40 G" 4000 of "g").
struct Conteudo
{
    qint64 centesimos = 0;
    QString unidade; // "un", "mL" or "g"
};

struct Leitura
{
    /// Compared to find the equivalents: the folded ingredients with their strengths and the form.
    QString chave;
    /// For the clerk: the ingredients as the list names them, the strength and the form
    /// ("DIPIRONA SÓDICA 500 MG, COM").
    QString descricao;
    /// Empty when the pack's count cannot be read: the presentation is then compared by pack price alone.
    std::optional<Conteudo> conteudo;
};

/// Reads a presentation ("500 MG COM CT BL AL PLAS INC X 20") of a product with the given ingredients (the
/// list's SUBSTÂNCIA split into names). Nothing when the ingredients are missing or the strength or the form
/// cannot be read.
std::optional<Leitura> le(const QStringList& ingredientes, const QString& apresentacao);

/// The pack's content from the text that follows the form ("CT 3 BL AL PLAS X 10"); nothing when a count is
/// missing or ambiguous (kits, words it does not know between the numbers).
std::optional<Conteudo> leConteudo(const QString& embalagem);

/// The pharmaceutical forms the list writes, folded ("COM REV", "SOL OR", "PO LIOF INJ").
const QStringList& formas();

/// Upper case without accents, blanks collapsed: how the list's spellings are compared.
QString dobra(const QString& text);

} // namespace Equivalencia
