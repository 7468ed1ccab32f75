/*
 * Collects the rows of a price list in memory and turns them into coded tables of laboratories,
 * products, presentations, ingredients, class groups and similar products. Each row goes through
 * add(), which refuses it with a sentence or merges it into indexes that count from 0. finish()
 * then settles what needs the whole list, such as the commonest spelling of a name, and writes out
 * codes that count from 1. addPathologies() comes last, because it finds products through the
 * ingredient links that finish() makes. Fields that fail their checks inside an accepted row are
 * left out and counted by drop().
 */
#include "Catalogue.h"

#include "CsvReader.h"
#include "ImportError.h"
#include "ListaPrecos.h"
#include "ListText.h"

#include <algorithm>
#include <map>
#include <QRegularExpression>

namespace {

// Longest texts the database columns hold.
constexpr int kNameLength = 100;
constexpr int kPresentationLength = 200;
constexpr int kPathologyLength = 150;

QString tooLong(const QString& column, int length, int max)
{
    return QStringLiteral("texto longo demais na coluna %1 (%2 caracteres, máximo %3)")
        .arg(column)
        .arg(length)
        .arg(max);
}

// What the list writes for "no value": nothing, or dashes of every width, alone, doubled or with the mark of a
// value taken from the registration records ("- (*)").
bool isPlaceholder(const QString& field)
{
    static const QRegularExpression placeholder(QStringLiteral("^[-\u2013\u2014]{1,2}\\s*(?:\\(\\*{1,2}\\))?$"));
    const QString text = ListText::collapse(field);
    return text.isEmpty() || placeholder.match(text).hasMatch();
}

} // namespace

// The map counts each exact spelling, and the list remembers the order of first sight, which an
// unordered count could not give back to best().
void Catalogue::Spellings::add(const QString& name)
{
    auto it = counts.find(name);
    if (it == counts.end()) {
        counts.emplace(name, 1);
        order << name;
    } else {
        ++it->second;
    }
}

// Takes the spelling with the highest count: "Lab A" once and "LAB A" twice give "LAB A". The
// result is empty when nothing was added, as for a product whose rows have no type.
QString Catalogue::Spellings::best() const
{
    QString best;
    int most = 0;
    for (const QString& name : order) { // ties go to the spelling seen first
        if (counts.at(name) > most) {
            most = counts.at(name);
            best = name;
        }
    }
    return best;
}

// The parameter named rates is already moved from when the body runs, so the body must read the
// member through this->rates.
Catalogue::Catalogue(QHash<QString, QString> groupNames, QList<PmcRate> rates, QList<PmcRate> factoryRates)
    : rates(std::move(rates)), m_groupNames(std::move(groupNames))
{
    // A factory price is kept beside the consumer price of its rate, which the counter shows.
    for (const PmcRate& pf : factoryRates) {
        // Stays -1 when no consumer rate without alc has the same hundredths; add() then keeps no
        // price from that factory column. With consumer rates of 1800 and 1700 hundredths, a
        // factory rate of 1700 maps to index 1.
        int at = -1;
        for (qsizetype i = 0; i < this->rates.size() && at < 0; ++i) {
            if (!this->rates.at(i).alc && this->rates.at(i).hundredths == pf.hundredths) {
                at = int(i);
            }
        }
        m_factoryToRate << at;
    }
}

// Sorts a bar code field by the first test it fails, so that add() can count each kind of problem
// under its own sentence.
Catalogue::Ean Catalogue::checkEan(const QString& field)
{
    const QString text = ListText::collapse(field);
    bool allDigits = !text.isEmpty();
    // An empty field never enters the loop and so stays a placeholder.
    bool placeholder = true; // nothing but zeros or dashes
    for (const QChar c : text) {
        allDigits = allDigits && c.unicode() >= '0' && c.unicode() <= '9';
        placeholder = placeholder && (c == QLatin1Char('0') || c == QLatin1Char('-'));
    }
    // This test must come before the others. A lone dash would otherwise be reported as text, and
    // thirteen zeros would reach the check digit test, where a check digit of 0 fits them.
    if (placeholder) {
        return Ean::Placeholder;
    }
    if (!allDigits) {
        return Ean::NotDigits;
    }
    if (text.size() > 14) {
        return Ean::TooLong;
    }
    // The four lengths a GTIN can have; shorter or in-between lengths are told apart from a wrong
    // check digit.
    if (text.size() != 8 && text.size() != 12 && text.size() != 13 && text.size() != 14) {
        return Ean::WrongLength;
    }
    return ListaPrecos::gtinValido(text) ? Ean::Valid : Ean::WrongCheckDigit;
}

// Keeps the valid codes in the order of the fields, each once, and passes over the rest without
// counting them; the counting is done in add().
QStringList Catalogue::realEans(const QStringList& fields)
{
    QStringList eans;
    for (const QString& field : fields) {
        const QString ean = ListText::collapse(field);
        if (checkEan(ean) == Ean::Valid && !eans.contains(ean)) {
            eans << ean;
        }
    }
    return eans;
}

// value(0) gives an empty string when no field holds a valid code, so callers need no check for an
// empty list.
QString Catalogue::firstEan(const QStringList& eans)
{
    return realEans(eans).value(0);
}

// Returns the code as text, so leading zeros survive, or an empty string when the length differs
// or a character is not an ASCII digit. The caller must tell a blank field from a bad one, as
// add() does with isPlaceholder().
QString Catalogue::codeDigits(const QString& text, int length)
{
    const QString code = ListText::collapse(text);
    if (code.size() != length) {
        return QString();
    }
    for (const QChar c : code) {
        if (c.unicode() < '0' || c.unicode() > '9') {
            return QString();
        }
    }
    return code;
}

// Gives the price in cents. An empty result with no reason set means the list has no price there
// (blank, dashes or zero); with a reason it means the field was refused. The exempt flag is only
// ever set, never cleared, so one flag can gather the mark over several fields.
std::optional<qint64> Catalogue::parsePrice(const QString& field, QString* reason, bool* exempt)
{
    QString text = ListText::collapse(field);
    if (isPlaceholder(text)) {
        return std::nullopt;
    }
    // Since late 2023 the list marks ICMS-exempt prices with an asterisk ("54,23*").
    const bool marked = text.endsWith(QLatin1Char('*'));
    // Neither pattern below accepts an asterisk, so the mark has to come off first: "54,23*" is
    // read as "54,23" and gives 5423.
    if (marked) {
        text = text.chopped(1).trimmed();
    }
    // A number cell's text ("1851.53"), or the Brazilian way of writing money ("1.851,53", "1851,53").
    static const QRegularExpression pointDecimal(QStringLiteral("^(-?)([0-9]{1,13})(?:\\.([0-9]+))?$"));
    static const QRegularExpression commaDecimal(
        QStringLiteral("^(-?)([0-9]{1,3}(?:\\.[0-9]{3}){0,4}|[0-9]{1,13})(?:,([0-9]+))?$"));
    // The point form is tried first, and the comma form only sees what that one rejects. "1851.53"
    // matches at once, while "1.851,53" fails on its comma and goes to the second pattern.
    QRegularExpressionMatch m = pointDecimal.match(text);
    if (!m.hasMatch()) {
        m = commaDecimal.match(text);
    }
    if (!m.hasMatch()) {
        *reason = QStringLiteral("PMC que não é um número");
        return std::nullopt;
    }
    QString fraction = m.captured(3);
    // Extra zeros carry no value: "54.2300" becomes 54.23. Other digits past the second place are
    // refused below rather than rounded, so "54.235" gives no price.
    while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    if (fraction.size() > 2) {
        *reason = QStringLiteral("PMC com mais de duas casas decimais");
        return std::nullopt;
    }
    // The fraction is padded on the right, so one digit means tenths: "1.851,5" gives 1851 * 100 +
    // 50 = 185150. The patterns allow at most 15 whole digits, which keeps the product well inside
    // 64 bits.
    const qint64 cents = QString(m.captured(2)).remove(QLatin1Char('.')).toLongLong() * 100 +
                         QString(fraction).leftJustified(2, QLatin1Char('0')).toLongLong();
    if (!m.captured(1).isEmpty() && cents != 0) {
        *reason = QStringLiteral("PMC negativo");
        return std::nullopt;
    }
    // A price of zero, even one written with a minus sign, counts as no price and not as an error.
    if (cents == 0) {
        return std::nullopt;
    }
    // Reached only with a price above zero, so an asterisk on a blank, zero or refused field does
    // not mark the presentation as exempt.
    if (exempt && marked) {
        *exempt = true;
    }
    return cents;
}

// Removes leading zeros from the number so that both ways of writing a group meet: "J01" and "J1"
// give "J1". It expects one letter followed by digits, as the class pattern in add() captures
// them.
QString Catalogue::groupKey(const QString& code)
{
    return code.left(1).toUpper() + QString::number(code.mid(1).toInt());
}

// The count has no limit, but only the first kRowsListed row numbers of each kind are kept. A row
// with two bad fields of the same kind is counted and listed twice.
void Catalogue::drop(const QString& kind, int row)
{
    ++m_dropped[kind];
    QList<int>& rows = m_droppedRows[kind];
    if (rows.size() < kRowsListed) {
        rows << row;
    }
}

// Cuts at semicolons and plus signs, then drops empty parts and exact repeats: "A + B; A" gives A
// and B, in that order.
QStringList Catalogue::splitSubstances(const QString& field)
{
    static const QRegularExpression separators(QStringLiteral("[;+]"));
    QStringList names;
    for (const QString& part : field.split(separators)) {
        const QString name = ListText::collapse(part);
        if (!name.isEmpty() && !names.contains(name)) {
            names << name;
        }
    }
    return names;
}

// Returns an empty string when the row is accepted, else the reason for refusing it. All refusals
// come before the first change to the collected data, so a refused row leaves no laboratory,
// product or ingredient behind; new checks that refuse a row belong in that first part too.
QString Catalogue::add(const ListRecord& r)
{
    if (r.produto.isEmpty()) {
        return QStringLiteral("PRODUTO vazio");
    }
    if (r.laboratorio.isEmpty()) {
        return QStringLiteral("LABORATÓRIO vazio");
    }
    if (r.apresentacao.isEmpty()) {
        return QStringLiteral("APRESENTAÇÃO vazia");
    }
    // The digits alone identify the laboratory, so a CNPJ written with or without punctuation
    // reaches the same entry. Any character other than an ASCII digit, point, slash, hyphen or
    // space empties the text, and the length test then refuses the row.
    QString cnpj;
    for (const QChar c : r.cnpj) {
        if (c.isDigit() && c.unicode() < 0x80) {
            cnpj += c;
        } else if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-') && c != QLatin1Char(' ')) {
            cnpj.clear();
            break;
        }
    }
    if (cnpj.size() != 14) {
        return QStringLiteral("CNPJ vazio ou inválido");
    }
    if (r.produto.size() > kNameLength) {
        return tooLong(QStringLiteral("PRODUTO"), int(r.produto.size()), kNameLength);
    }
    if (r.laboratorio.size() > kNameLength) {
        return tooLong(QStringLiteral("LABORATÓRIO"), int(r.laboratorio.size()), kNameLength);
    }
    if (r.apresentacao.size() > kPresentationLength) {
        return tooLong(QStringLiteral("APRESENTAÇÃO"), int(r.apresentacao.size()), kPresentationLength);
    }
    const QStringList substances = splitSubstances(r.substancia);
    for (const QString& name : substances) {
        if (name.size() > kNameLength) {
            return tooLong(QStringLiteral("SUBSTÂNCIA"), int(name.size()), kNameLength);
        }
    }
    // "N2B - ANALGÉSICOS NÃO NARCÓTICOS": a letter, one or two digits, then the deeper levels.
    static const QRegularExpression classPattern(
        QStringLiteral("^([A-Za-z][0-9]{1,2})([A-Za-z][0-9]{0,2})?\\s*(?:[-\u2013]\\s*(.*))?$"));
    // For "J01C1 - X" the captures are "J01", "C1" and "X": the subgroup is named "J01C1 - X" and
    // its key is "J1C1". A class that does not match is only counted, and the row goes on without
    // a subgroup.
    const QRegularExpressionMatch match = classPattern.match(r.classe);
    QString groupCode;
    QString subgroupCode;
    QString subgroupKey; // "J1C1" for both "J1C1" and "J01C1"
    QString subgroupName;
    if (match.hasMatch()) {
        groupCode = match.captured(1).toUpper();
        subgroupCode = groupCode + match.captured(2).toUpper();
        subgroupKey = groupKey(groupCode) + match.captured(2).toUpper();
        const QString name = ListText::collapse(match.captured(3));
        subgroupName = name.isEmpty() ? subgroupCode : subgroupCode + QStringLiteral(" - ") + name;
        // The limit applies to the composed name, with the code and the dash, since that is the
        // text finish() puts in the table.
        if (subgroupName.size() > kNameLength) {
            return tooLong(QStringLiteral("CLASSE TERAPÊUTICA"), int(subgroupName.size()), kNameLength);
        }
    } else {
        ++m_rowsWithoutClass;
    }

    // Laboratories are told apart by CNPJ and not by name, so different spellings under one CNPJ
    // are votes for the name that finish() picks.
    auto lab = m_labIndex.find(cnpj);
    if (lab == m_labIndex.end()) {
        lab = m_labIndex.emplace(cnpj, int(m_labs.size())).first;
        m_labs.emplace_back();
    }
    m_labs[size_t(lab->second)].names.add(r.laboratorio);

    // The control character between the two parts keeps a product name that ends in digits from
    // running into the CNPJ. The same name from two laboratories makes two products.
    const QString productKey = r.produto + QChar(0x1F) + cnpj;
    auto product = m_productIndex.find(productKey);
    if (product == m_productIndex.end()) {
        product = m_productIndex.emplace(productKey, int(m_products.size())).first;
        m_products.push_back({r.produto, lab->second, {}, {}, {}, false});
    }
    // This reference holds only while m_products does not grow, so nothing may be added to that
    // vector in the rest of the method.
    ProductWork& p = m_products[size_t(product->second)];
    if (!r.tipo.isEmpty()) {
        p.tipos.add(r.tipo);
    }
    for (const QString& name : substances) {
        auto sal = m_salIndex.find(name);
        if (sal == m_salIndex.end()) {
            sal = m_salIndex.emplace(name, int(m_salIndex.size())).first;
            // The code is the index in m_salIndex plus one, because both grow together. finish()
            // relies on this when it writes sal + 1 in its links.
            sais.push_back({int(sais.size()) + 1, name});
        }
        p.sais.insert(sal->second);
    }
    if (!subgroupKey.isEmpty()) {
        auto sub = m_subgroupIndex.find(subgroupKey);
        if (sub == m_subgroupIndex.end()) {
            sub = m_subgroupIndex.emplace(subgroupKey, int(m_subgroups.size())).first;
            m_subgroups.push_back({groupCode, {}});
        }
        m_subgroups[size_t(sub->second)].names.add(subgroupName);
        p.subgroups.insert(sub->second);
    }
    // A list spells its types a few ways only: each is looked at once.
    static const QRegularExpression reference(QStringLiteral("\\bREFERENCIA\\b"));
    auto isReference = m_referenceTipos.find(r.tipo);
    if (isReference == m_referenceTipos.end()) {
        isReference = m_referenceTipos.emplace(r.tipo, reference.match(ListText::fold(r.tipo)).hasMatch()).first;
    }
    // One row with a reference type is enough; later rows of the same product with other types do
    // not undo it.
    if (isReference->second) {
        p.reference = true;
    }

    QStringList eans;
    for (const QString& field : r.eans) {
        const QString ean = ListText::collapse(field);
        switch (checkEan(ean)) {
        case Ean::Placeholder:
            break;
        case Ean::Valid:
            if (!eans.contains(ean)) {
                eans << ean;
            }
            break;
        case Ean::NotDigits:
            drop(QStringLiteral("EAN com texto que não é um código"), r.row);
            break;
        case Ean::TooLong:
            drop(QStringLiteral("EAN com mais de 14 dígitos"), r.row);
            break;
        case Ean::WrongLength:
            drop(QStringLiteral("EAN com um número de dígitos que nenhum GTIN tem"), r.row);
            break;
        case Ean::WrongCheckDigit:
            drop(QStringLiteral("EAN com dígito verificador errado"), r.row);
            break;
        }
    }
    std::vector<Price> prices;
    bool isento = false;
    // A row may have fewer price fields than there are rates, or more; the shorter of the two ends
    // the loop. The position i is stored as the price's rate, so the fields must be in the order
    // of rates.
    for (qsizetype i = 0; i < r.pmcs.size() && i < rates.size(); ++i) {
        QString reason;
        if (const std::optional<qint64> cents = parsePrice(r.pmcs.at(i), &reason, &isento)) {
            prices.push_back({int(i), *cents});
        } else if (!reason.isEmpty()) {
            drop(reason, r.row);
        }
    }
    std::vector<Price> factoryPrices;
    for (qsizetype i = 0; i < r.pfs.size() && i < m_factoryToRate.size(); ++i) {
        QString reason;
        const std::optional<qint64> cents = parsePrice(r.pfs.at(i), &reason, &isento);
        // A column without a matching consumer rate is still parsed, so its errors are counted and
        // its asterisk counts for the exemption, but its price is not kept.
        if (cents && m_factoryToRate.at(i) >= 0) {
            factoryPrices.push_back({m_factoryToRate.at(i), *cents});
        } else if (!reason.isEmpty()) {
            // parsePrice() words its reasons for the consumer price; the swap gives factory prices
            // a count of their own.
            drop(reason.replace(QLatin1String("PMC"), QLatin1String("PF")), r.row);
        }
    }
    const bool hospitalar = ListText::fold(r.restricaoHospitalar) == QLatin1String("SIM");
    const bool naoComercializado = ListText::fold(r.comercializacao) == QLatin1String("NAO");
    const QString registro = codeDigits(r.registro, 13);
    const QString ggrem = codeDigits(r.ggrem, 15);
    if (registro.isEmpty() && !isPlaceholder(r.registro)) {
        drop(QStringLiteral("REGISTRO que não tem 13 dígitos"), r.row);
    }
    if (ggrem.isEmpty() && !isPlaceholder(r.ggrem)) {
        drop(QStringLiteral("CÓDIGO GGREM que não tem 15 dígitos"), r.row);
    }

    // The product's index is part of the key because different products can share the same
    // presentation text.
    const QString presentationKey = QString::number(product->second) + QChar(0x1F) + r.apresentacao;
    auto presentation = m_presentationIndex.find(presentationKey);
    if (presentation == m_presentationIndex.end()) {
        m_presentationIndex.emplace(presentationKey, int(presentations.size()));
        // The product code is written here before finish() makes the product table; both use the
        // index in m_products plus one and must stay in step.
        presentations.push_back({int(presentations.size()) + 1, product->second + 1, r.apresentacao, eans,
                                 std::move(prices), r.tarja, hospitalar, std::move(factoryPrices), registro, ggrem,
                                 isento, naoComercializado, substances});
    } else {
        // A repeated row adds what the first one lacked.
        ++m_repeated;
        Presentation& known = presentations[size_t(presentation->second)];
        for (const QString& ean : std::as_const(eans)) {
            if (!known.eans.contains(ean)) {
                known.eans << ean;
            }
        }
        // Prices are merged rate by rate: where both rows have a price for a rate, the first row's
        // price stays.
        for (const Price& price : prices) {
            if (std::none_of(known.prices.begin(), known.prices.end(),
                             [&](const Price& p) { return p.rate == price.rate; })) {
                known.prices.push_back(price);
            }
        }
        for (const Price& price : factoryPrices) {
            if (std::none_of(known.factoryPrices.begin(), known.factoryPrices.end(),
                             [&](const Price& p) { return p.rate == price.rate; })) {
                known.factoryPrices.push_back(price);
            }
        }
        if (known.tarja.isEmpty()) {
            known.tarja = r.tarja;
        }
        known.hospitalar = known.hospitalar || hospitalar;
        known.isentoIcms = known.isentoIcms || isento;
        if (known.registro.isEmpty()) {
            known.registro = registro;
        }
        if (known.ggrem.isEmpty()) {
            known.ggrem = ggrem;
        }
    }
    return QString();
}

// Must run once, after the last add(): it appends to the tables, so a second run would double
// them. Laboratories and products are written in index order, which makes every code the index
// plus one.
void Catalogue::finish()
{
    for (size_t i = 0; i < m_labs.size(); ++i) {
        labs.push_back({int(i) + 1, m_labs[i].names.best()});
    }
    std::unordered_map<QString, int> groupIndex;
    std::vector<int> subgroupGroup(m_subgroups.size());
    std::vector<int> subgroupCode(m_subgroups.size());
    std::vector<int> perGroup;
    for (size_t i = 0; i < m_subgroups.size(); ++i) {
        const QString group = m_subgroups[i].groupCode;
        // The key joins "N02" and "N2" into one group and looks up its name; the group's text
        // shows the code as its first subgroup spelled it, alone when no name is known.
        const QString key = groupKey(group);
        auto it = groupIndex.find(key);
        if (it == groupIndex.end()) {
            it = groupIndex.emplace(key, int(groups.size()) + 1).first;
            const QString name = m_groupNames.value(key);
            groups.push_back({it->second, name.isEmpty() ? group : group + QStringLiteral(" - ") + name});
            perGroup.push_back(0);
        }
        subgroupGroup[i] = it->second;
        // Subgroup codes start again at 1 in each group. Subgroups met in the order N2B, J1C, N2C
        // get the pairs (1,1), (2,1) and (1,2), so a subgroup is identified only by both numbers.
        subgroupCode[i] = ++perGroup[size_t(it->second - 1)];
        subgroups.push_back({subgroupGroup[i], subgroupCode[i], m_subgroups[i].names.best()});
    }
    std::map<std::set<int>, std::vector<int>> bySais; // products (codes) holding exactly a set of ingredients
    for (size_t i = 0; i < m_products.size(); ++i) {
        const ProductWork& p = m_products[i];
        const int code = int(i) + 1;
        products.push_back({code, p.name, p.lab + 1, p.tipos.best()});
        for (const int sal : p.sais) {
            productSal.emplace_back(code, sal + 1);
        }
        for (const int sub : p.subgroups) {
            productSubgroup.push_back({code, subgroupGroup[size_t(sub)], subgroupCode[size_t(sub)]});
        }
        // Products without ingredients stay out of the map; otherwise they would all share the
        // empty set and count as similar to one another.
        if (!p.sais.empty()) {
            bySais[p.sais].push_back(code);
        }
    }
    for (size_t i = 0; i < m_products.size(); ++i) {
        const ProductWork& p = m_products[i];
        if (!p.reference) {
            continue;
        }
        const int code = int(similars.size()) + 1;
        similars.push_back({code, p.name, p.lab + 1});
        if (p.sais.empty()) {
            productSimilar.emplace_back(int(i) + 1, code);
            continue;
        }
        // The ingredient sets must be equal, not just overlap. If product 1 is a reference with
        // ingredient A, product 2 has A and product 3 has A and B, the links go to products 1 and
        // 2; the reference is linked to itself as well.
        for (const int product : bySais[p.sais]) {
            productSimilar.emplace_back(product, code);
        }
    }
}

// Reads a sheet of pathologies and links them to products by ingredient name. Lines it cannot use
// become warnings with their row number and do not stop the reading. finish() must have run, since
// productSal is empty before it.
QStringList Catalogue::addPathologies(const QString& path)
{
    QStringList warnings;
    CsvReader reader(path);
    reader.selectSheet(0);
    std::unordered_map<QString, std::vector<int>> productsBySal; // folded ingredient name -> products
    for (const auto& [product, sal] : productSal) {
        // Ingredient codes start at 1 and the vector at 0, hence the subtraction. Names that
        // differ only in what fold() evens out share an entry, so a product can be in it twice;
        // the set of links removes the repeat.
        productsBySal[ListText::fold(sais[size_t(sal - 1)].name)].push_back(product);
    }
    std::unordered_map<QString, int> index; // folded pathology name -> code
    // Gives a pathology its code on first sight and keeps that spelling; later spellings with the
    // same folded form get the same code.
    auto pathology = [&](const QString& name) {
        const QString key = ListText::fold(name);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, int(pathologies.size()) + 1).first;
            pathologies.push_back({it->second, name});
        }
        return it->second;
    };
    std::set<std::pair<int, int>> links;
    std::set<std::pair<int, int>> related;
    SheetRow row;
    while (reader.next(row)) {
        QStringList cells;
        for (const QString& cell : std::as_const(row.cells)) {
            cells << ListText::collapse(cell);
        }
        // Separators left over at the end of a line do not count as cells, so "A;B;;" has two. An
        // empty cell in the middle remains and makes the line unusable.
        while (!cells.isEmpty() && cells.last().isEmpty()) {
            cells.removeLast();
        }
        // The heading is skipped only in row 1; the same word further down is read as data.
        if (cells.isEmpty() || (row.number == 1 && ListText::fold(cells.first()) == QLatin1String("PATOLOGIA"))) {
            continue;
        }
        auto warn = [&](const QString& text) {
            warnings << QStringLiteral("%1: linha %2: %3").arg(path).arg(row.number).arg(text);
        };
        bool usable = true;
        for (const QString& cell : std::as_const(cells)) {
            if (cell.isEmpty() || cell.size() > kPathologyLength || !ListText::storable(cell)) {
                usable = false;
            }
        }
        const bool pair = cells.size() == 3 && ListText::fold(cells.at(1)) == QLatin1String("VER TAMBEM");
        if (!usable || (cells.size() != 2 && !pair)) {
            warn(QStringLiteral("linha ignorada: use \"patologia;substância\" ou \"patologia;ver também;patologia\""));
            continue;
        }
        // The code is given before the ingredient is looked up, so a pathology is listed even when
        // no product has its ingredient.
        const int code = pathology(cells.first());
        if (pair) {
            const int other = pathology(cells.at(2));
            if (other == code) {
                warn(QStringLiteral("uma patologia não é relacionada a si mesma"));
            } else {
                // The smaller code goes first, so "A;ver também;B" and "B;ver também;A" make one
                // pair.
                related.insert({qMin(code, other), qMax(code, other)});
            }
            continue;
        }
        const auto found = productsBySal.find(ListText::fold(cells.at(1)));
        if (found == productsBySal.end()) {
            warn(QStringLiteral("nenhum produto da lista tem a substância %1").arg(cells.at(1)));
            continue;
        }
        for (const int product : found->second) {
            links.insert({product, code});
        }
    }
    // The sets leave each link once and in ascending order, whatever the order of the lines in the
    // sheet.
    productPathology.assign(links.begin(), links.end());
    relatedPathologies.assign(related.begin(), related.end());
    return warnings;
}
