/*
 * Finds the header of a medicine price list in a spreadsheet or text file and turns the rows below
 * it into records. findHeader() must run first: it scans the sheets for a row with the required
 * titles, stores each column's position, the price rates and the edition date, and leaves the
 * reader just past the header. next() then uses those positions to deliver one row per call,
 * either as a record or with a reason to skip it. Titles are compared in folded form, so accents,
 * case and extra blanks don't matter. A file that is the wrong kind of list, or is cut short, ends
 * in an ImportError.
 */
#include "PriceList.h"

#include "ImportError.h"
#include "ListText.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// One known column: the title shown in messages, and the folded spellings that findHeader()
// accepts for it.
struct ColumnSpec
{
    PriceList::Column column;
    const char* title;
    QStringList names; // folded spellings
    bool required;
};

// Entries must stand in the order of the Column enum, because columnTitle() indexes this array by
// the enum's value. findHeader() also relies on the required columns standing before Tarja.
const std::array<ColumnSpec, PriceList::ColumnCount>& specs()
{
    static const std::array<ColumnSpec, PriceList::ColumnCount> all = {{
        {PriceList::Substancia, "SUBSTÂNCIA", {"SUBSTANCIA", "PRINCIPIO ATIVO"}, true},
        {PriceList::Cnpj, "CNPJ", {"CNPJ"}, true},
        {PriceList::Laboratorio, "LABORATÓRIO", {"LABORATORIO"}, true},
        {PriceList::Produto, "PRODUTO", {"PRODUTO"}, true},
        {PriceList::Apresentacao, "APRESENTAÇÃO", {"APRESENTACAO"}, true},
        {PriceList::Classe, "CLASSE TERAPÊUTICA", {"CLASSE TERAPEUTICA"}, true},
        {PriceList::Tipo,
         "TIPO DE PRODUTO (STATUS DO PRODUTO)",
         {"TIPO DE PRODUTO (STATUS DO PRODUTO)", "TIPO DE PRODUTO"},
         true},
        {PriceList::Ean1, "EAN 1", {"EAN 1", "EAN1", "EAN"}, true},
        {PriceList::Ean2, "EAN 2", {"EAN 2", "EAN2"}, false},
        {PriceList::Ean3, "EAN 3", {"EAN 3", "EAN3"}, false},
        {PriceList::Tarja, "TARJA", {"TARJA"}, false},
        {PriceList::Restricao, "RESTRIÇÃO HOSPITALAR", {"RESTRICAO HOSPITALAR"}, false},
        {PriceList::Registro, "REGISTRO", {"REGISTRO"}, false},
        {PriceList::Ggrem, "CÓDIGO GGREM", {"CODIGO GGREM"}, false},
        // Found by its pattern, with the year it names.
        {PriceList::Comercializacao, "COMERCIALIZAÇÃO", {}, false},
    }};
    return all;
}

// Turns the spellings around for lookup by title. A spelling listed under two columns would keep
// only the later one, so each must be unique across specs().
const QHash<QString, PriceList::Column>& byName()
{
    static const QHash<QString, PriceList::Column> names = [] {
        QHash<QString, PriceList::Column> h;
        for (const ColumnSpec& spec : specs()) {
            for (const QString& name : spec.names) {
                h.insert(name, spec.column);
            }
        }
        return h;
    }();
    return names;
}

} // namespace

PriceList::PriceList(SheetReader& reader) : m_reader(reader)
{
    // -1 marks a column the list does not have; next() reads it as empty text.
    m_index.fill(-1);
}

// Reads a folded price title into a rate; nullopt when the form or the prefix differs. "PMC 20,5%
// ALC" gives text "20,5", hundredths 2050 and alc true. A single fraction digit counts tenths,
// hence the times ten, while "20,05" gives 2005. "PMC 18%" has an empty fraction, which toInt()
// turns into 0, giving 1800.
std::optional<PmcRate> PriceList::parseRate(const QString& foldedTitle, const QString& prefix)
{
    // Editions have written "PMC 22 %  ALLC" and "PF 20,5%2" (a footnote's digit after the '%').
    static const QRegularExpression pattern(
        QStringLiteral("^(PMC|PF) ?([0-9]{1,2})(?:[,.]([0-9]{1,2}))? ?% ?(?:[0-9](?![0-9]))? ?(AL{1,2}C)?$"));
    const QRegularExpressionMatch m = pattern.match(foldedTitle);
    if (!m.hasMatch() || m.captured(1) != prefix) {
        return std::nullopt;
    }
    PmcRate rate;
    const QString fraction = m.captured(3);
    rate.text = fraction.isEmpty() ? m.captured(2) : m.captured(2) + QLatin1Char(',') + fraction;
    rate.hundredths = m.captured(2).toInt() * 100 + (fraction.size() == 1 ? fraction.toInt() * 10 : fraction.toInt());
    rate.alc = !m.captured(4).isEmpty();
    return rate;
}

// Takes the first valid date; eight digits that form no real day, such as 20261399, are passed
// over. The null date means none was found. The digits must be closed by an underscore, a dot or
// the end, so part of a longer number is not taken for a day.
QDate PriceList::editionFromFileName(const QString& fileName)
{
    // "lista_pmc_20261109_111901662.xlsx", "xls_conformidade_site_20261109_...": the day after an underscore.
    static const QRegularExpression pattern(QStringLiteral("_((?:19|20)[0-9]{2})([0-9]{2})([0-9]{2})(?:_|\\.|$)"));
    QRegularExpressionMatchIterator it = pattern.globalMatch(fileName);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) {
            return d;
        }
    }
    return QDate();
}

// Refuses a price list without consumer prices. One title starting with PMC is enough to accept
// it, even if its rate can't be read later. PMVG is reported ahead of PF, so a list holding both
// gets the more specific message.
void PriceList::checkConsumerPrices(const QStringList& foldedTitles)
{
    bool government = false;
    bool factory = false;
    for (const QString& title : foldedTitles) {
        if (title.startsWith(QLatin1String("PMC"))) {
            return;
        }
        government = government || title.startsWith(QLatin1String("PMVG"));
        factory = factory || title.startsWith(QLatin1String("PF"));
    }
    // A list with no prices at all is a catalogue and is read as one.
    if (government) {
        throw ImportError(QStringLiteral("este arquivo é a lista de preços ao governo (PMVG); baixe a lista de preços "
                                         "ao consumidor (PMC)"));
    }
    if (factory) {
        throw ImportError(QStringLiteral("este arquivo não tem os preços máximos ao consumidor (nenhuma coluna PMC); "
                                         "baixe a lista de preços ao consumidor (PMC)"));
    }
}

// Looks for the edition date in the sheets after the header's, stopping at the first that gives
// one. This moves the reader, so m_headerRow must already be set for the way back.
void PriceList::editionFromLaterSheets(int headerSheet)
{
    constexpr int kNoteRows = 200; // a sheet of notes is short; a long one is no sheet of notes
    for (int sheet = headerSheet + 1; sheet < m_reader.sheetCount() && !m_edition.isValid(); ++sheet) {
        m_reader.selectSheet(sheet);
        QStringList notes;
        SheetRow row;
        while (notes.size() < kNoteRows && m_reader.next(row)) {
            notes << row.cells.join(QLatin1Char(' '));
        }
        m_edition = editionFrom(notes);
    }
    // With no later sheet the loop above did not move the reader, which still stands just past the
    // header.
    if (headerSheet + 1 >= m_reader.sheetCount()) {
        return;
    }
    // Selecting the sheet starts it again from the top. The loop then consumes rows up to and
    // including the header, so the following next() returns the first data row.
    m_reader.selectSheet(headerSheet);
    SheetRow row;
    while (m_reader.next(row) && row.number < m_headerRow) {
        continue;
    }
}

// An update date in any note wins over a publication date, even one in an earlier note: "PUBLICADO
// EM 05/11/2026" followed by "ATUALIZADA EM 09/11/2026" gives 9 November. Only the first match in
// each note is tried, and an invalid date moves the search to the next note.
QDate PriceList::editionFrom(const QStringList& notes)
{
    // A date as written (dd/mm/yyyy) or a spreadsheet's day number in the cell after the words.
    static const QString date =
        QStringLiteral("\\s*(?:EM|DE)?\\s*:?\\s*(?:([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})|([0-9]{5})(?![0-9]))");
    static const QRegularExpression updated(QStringLiteral("ATUALIZAD[AO]") + date);
    static const QRegularExpression published(QStringLiteral("(?:PUBLICAD[AO]|PUBLICACAO)") + date);
    auto find = [&](const QRegularExpression& words) {
        for (const QString& note : notes) {
            const QRegularExpressionMatch m = words.match(ListText::fold(note));
            if (!m.hasMatch()) {
                continue;
            }
            if (!m.captured(4).isEmpty()) {
                const int serial = m.captured(4).toInt();
                // Day numbers count from 30 December 1899, so 45000 is 15 March 2023. The bounds
                // span 1954 to 2119 and keep other five-digit numbers from passing as dates.
                if (serial >= 20000 && serial <= 80000) {
                    return QDate(1899, 12, 30).addDays(serial);
                }
                continue;
            }
            const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
            if (d.isValid()) {
                return d;
            }
        }
        return QDate();
    };
    const QDate d = find(updated);
    return d.isValid() ? d : find(published);
}

QString PriceList::columnTitle(Column column)
{
    return QString::fromUtf8(specs()[size_t(column)].title);
}

// Takes the first row, across the sheets in order, that has all required titles. Until then it
// collects the rows passed as notes for the edition date and remembers the nearest miss for the
// error message.
void PriceList::findHeader()
{
    QStringList bestMissing;
    int bestRow = 0;
    int bestFound = 4; // a damaged header holds most needed names (a note may mention a few)
    QString bestSheet;
    QStringList notes; // the rows above the header, on its sheet and on the sheets before it
    for (int sheet = 0; sheet < m_reader.sheetCount(); ++sheet) {
        m_reader.selectSheet(sheet);
        SheetRow row;
        while (m_reader.next(row)) {
            // Filled afresh for each row, so titles from two different rows can't add up to one
            // header.
            std::array<int, ColumnCount> index;
            index.fill(-1);
            int salesYear = 0;
            for (int i = 0; i < row.cells.size(); ++i) {
                const QString title = ListText::fold(row.cells.at(i));
                const auto it = byName().constFind(title);
                // When a title occurs twice, the leftmost column is kept.
                if (it != byName().constEnd() && index[size_t(it.value())] < 0) {
                    index[size_t(it.value())] = i;
                }
                static const QRegularExpression sales(QStringLiteral("^COMERCIALIZACAO ?((?:19|20)[0-9]{2})$"));
                const QRegularExpressionMatch m = sales.match(title);
                if (m.hasMatch() && index[size_t(Comercializacao)] < 0) {
                    index[size_t(Comercializacao)] = i;
                    salesYear = m.captured(1).toInt();
                }
            }
            QStringList missing;
            int found = 0;
            for (const ColumnSpec& spec : specs()) {
                if (!spec.required) {
                    continue;
                }
                if (index[size_t(spec.column)] >= 0) {
                    ++found;
                } else {
                    missing << QString::fromUtf8(spec.title);
                }
            }
            if (missing.isEmpty()) {
                QStringList titles;
                for (const QString& cell : std::as_const(row.cells)) {
                    titles << ListText::fold(cell);
                }
                // Checked before any member is set, so a refused list leaves this object's columns
                // and rates untouched.
                checkConsumerPrices(titles);
                m_index = index;
                m_salesYear = salesYear;
                m_headerRow = row.number;
                m_headerWidth = int(row.cells.size());
                // The class and price columns are optional: a row that ends before them is still whole.
                m_lastNeeded = *std::max_element(index.begin(), index.begin() + Tarja);
                m_sheetName = m_reader.sheetName(sheet);
                for (int i = 0; i < row.cells.size(); ++i) {
                    const QString& title = titles.at(i);
                    // Rates and positions are appended in pairs: entry i of m_factoryRates belongs
                    // to entry i of m_factoryIndex, and likewise for m_rates and m_rateIndex.
                    // next() fills the prices in that same order.
                    if (const std::optional<PmcRate> pf = parseRate(title, QStringLiteral("PF"))) {
                        m_factoryRates << *pf;
                        m_factoryIndex << i;
                        continue;
                    }
                    // A PF title that parseRate() could not read ends here too and leaves no
                    // trace.
                    if (!title.startsWith(QLatin1String("PMC"))) {
                        continue;
                    }
                    if (const std::optional<PmcRate> rate = parseRate(title)) {
                        m_rates << *rate;
                        m_rateIndex << i;
                    } else {
                        // A PMC column whose rate can't be read is kept by its title, but next()
                        // does not read its prices.
                        m_unknownRates << ListText::collapse(row.cells.at(i));
                    }
                }
                // Notes above the header come first; later sheets are read only when those give no
                // date.
                m_edition = editionFrom(notes);
                if (!m_edition.isValid()) {
                    editionFromLaterSheets(sheet);
                }
                return;
            }
            constexpr int kNotes = 1000; // what stands above a header is short; a long sheet is no notes
            if (notes.size() < kNotes) {
                notes << row.cells.join(QLatin1Char(' '));
            }
            // Starting from 4, a row needs at least five of the eight required titles to count as
            // a damaged header. On a tie the earlier row stays.
            if (found > bestFound) {
                bestFound = found;
                bestMissing = missing;
                bestRow = row.number;
                bestSheet = m_reader.sheetName(sheet);
            }
        }
    }
    // bestRow is still 0 when no row came close; the error then lists all required columns instead
    // of the missing ones.
    if (bestRow > 0) {
        const QString which = bestMissing.size() == 1
                                  ? QStringLiteral("falta a coluna %1").arg(bestMissing.first())
                                  : QStringLiteral("faltam as colunas %1").arg(bestMissing.join(QStringLiteral(", ")));
        throw ImportError(QStringLiteral("%1 no cabeçalho da lista").arg(which), bestRow);
    }
    QStringList all;
    for (const ColumnSpec& spec : specs()) {
        if (spec.required) {
            all << QString::fromUtf8(spec.title);
        }
    }
    throw ImportError(QStringLiteral("o arquivo não tem o cabeçalho da lista de preços de medicamentos: nenhuma "
                                     "linha tem as colunas %1")
                          .arg(all.join(QStringLiteral(", "))));
}

// Returns false only at the end of the sheet. True with a skipReason means the row must be counted
// as skipped, and its record may be only partly filled, so test the reason before using the
// record.
bool PriceList::next(ListRecord& record, QString& skipReason)
{
    std::array<QString, ColumnCount> texts; // each needed cell, blanks collapsed
    while (m_reader.next(m_row)) {
        const QStringList& cells = m_row.cells;
        int filled = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            const int at = m_index[size_t(c)];
            // A row may be shorter than the header; a position past its end reads as empty text.
            texts[size_t(c)] = at >= 0 && at < cells.size() ? ListText::collapse(cells.at(at)) : QString();
            if (!texts[size_t(c)].isEmpty()) {
                ++filled;
            }
        }
        // Only the known columns count here, so a row with text solely in price or unknown columns
        // is passed over without a reason.
        if (filled == 0) {
            continue;
        }
        skipReason.clear();
        record = ListRecord();
        record.row = m_row.number;
        // A short row says something only when the reader keeps empty cells; otherwise trailing
        // blanks may simply be left out.
        if (m_reader.keepsEmptyCells() && cells.size() < m_headerWidth) {
            // An unterminated short row with several filled cells means the file was cut off,
            // which ends the import. One filled cell alone, such as a closing note, does not.
            if (!m_row.terminated && filled > 1) {
                throw ImportError(QStringLiteral("o arquivo termina no meio de uma linha (%1 de %2 células): está "
                                                 "truncado")
                                      .arg(cells.size())
                                      .arg(m_headerWidth),
                                  m_row.number);
            }
            // Positions count from 0: if the last needed column is at 9, a row of 9 cells ends at
            // 8 and is skipped, while one of 10 is used and its absent prices stay empty.
            if (cells.size() <= m_lastNeeded) {
                skipReason = QStringLiteral("linha com menos células que o cabeçalho");
                return true;
            }
        }
        for (int c = 0; c < ColumnCount; ++c) {
            const QString& text = texts[size_t(c)];
            // One unstorable cell skips the whole row. The price cells are not part of this check.
            if (!ListText::storable(text)) {
                skipReason = QStringLiteral("caracteres que não são texto do Windows-1252 na coluna %1")
                                 .arg(columnTitle(Column(c)));
                return true;
            }
            switch (Column(c)) {
            case Substancia:
                record.substancia = text;
                break;
            case Cnpj:
                record.cnpj = text;
                break;
            case Laboratorio:
                record.laboratorio = text;
                break;
            case Produto:
                record.produto = text;
                break;
            case Apresentacao:
                record.apresentacao = text;
                break;
            case Classe:
                record.classe = text;
                break;
            case Tipo:
                record.tipo = text;
                break;
            case Ean1:
            case Ean2:
            case Ean3:
                // An EAN column the list has adds an entry even when its cell is blank, so eans
                // has the same length in each complete record.
                if (m_index[size_t(c)] >= 0) {
                    record.eans << text;
                }
                break;
            case Tarja:
                record.tarja = text;
                break;
            case Restricao:
                record.restricaoHospitalar = text;
                break;
            case Registro:
                record.registro = text;
                break;
            case Ggrem:
                record.ggrem = text;
                break;
            case Comercializacao:
                record.comercializacao = text;
                break;
            case ColumnCount:
                break;
            }
        }
        // Short rows get empty texts, so pmcs keeps one entry per rate and stays aligned with
        // m_rates. The loop below does the same for pfs and m_factoryRates.
        for (const int at : std::as_const(m_rateIndex)) {
            record.pmcs << (at < cells.size() ? ListText::collapse(cells.at(at)) : QString());
        }
        for (const int at : std::as_const(m_factoryIndex)) {
            record.pfs << (at < cells.size() ? ListText::collapse(cells.at(at)) : QString());
        }
        return true;
    }
    return false;
}
