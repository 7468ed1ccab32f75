#pragma once

#include "PriceList.h"

#include <optional>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

/// The price list turned into Zelquimo's tables. Records go in one by one; finish() numbers every row
/// and builds the links; the pathologies, when a file of them is given, come after.
///
/// - a laboratory per CNPJ, named by its most frequent spelling;
/// - a product per (product name, laboratory), with its regulatory type; a presentation per text of a
///   product, with every real EAN (placeholders "-", blanks and zeros are not EANs; a code that is no GTIN
///   is left out and counted), its maximum consumer prices, prescription class and hospital-only flag;
/// - the substance field split on ';' and '+' into active ingredients;
/// - the class "CODE - NAME" as a subgroup, in the group of the code's first two levels ("N2B" -> "N2",
///   "N02B0" -> "N02"; both spellings are one group), named from the shipped table or, when the table
///   lacks the code, by the code;
/// - a similar drug per reference product, linked to every product with exactly its set of ingredients.
class Catalogue
{
public:
    /// groupNames: second-level code -> name ("N2" -> "ANALGÉSICOS").
    /// rates: the list's PMC columns, in the order of each record's pmcs.
    /// factoryRates: the list's PF columns, in the order of each record's pfs.
    explicit Catalogue(QHash<QString, QString> groupNames, QList<PmcRate> rates = {}, QList<PmcRate> factoryRates = {});

    /// Takes a record; returns why it cannot be used (the record is then left out), or an empty text.
    QString add(const ListRecord& record);
    void finish();

    /// Reads "pathology;substance" and "pathology;ver também;pathology" lines. Returns one warning per line
    /// that was left out or named a substance that no product holds ("linha N: ...").
    QStringList addPathologies(const QString& path);

    struct Lab
    {
        int code;
        QString name;
    };
    struct Product
    {
        int code;
        QString name;
        int lab;
        QString tipo; // regulatory type, its most frequent spelling; may be empty
    };
    struct Price
    {
        int rate; // index in rates
        qint64 cents;
    };
    struct Presentation
    {
        int code;
        int product;
        QString text;
        QStringList eans; // the real ones, in the list's order, without repeats
        std::vector<Price> prices;
        QString tarja;
        bool hospitalar = false;
        std::vector<Price> factoryPrices; // rate: the index in rates of the PMC column of the same rate
        QString registro;                 // 13 digits, or empty
        QString ggrem;                    // 15 digits, or empty
        bool isentoIcms = false;          // the list marks its prices with an asterisk
        bool naoComercializado = false;   // the list's COMERCIALIZAÇÃO column says "Não"
        QStringList substances;           // the first row's ingredients, in the order its SUBSTÂNCIA names them
    };
    struct Named
    {
        int code;
        QString name;
    };
    struct Subgroup
    {
        int group;
        int code;
        QString name;
    };
    struct Similar
    {
        int code;
        QString name;
        int lab;
    };
    struct ProductSubgroup
    {
        int product;
        int group;
        int subgroup;
    };

    std::vector<Lab> labs;
    std::vector<Product> products;
    std::vector<Presentation> presentations;
    std::vector<Named> sais;
    std::vector<Named> groups;
    std::vector<Subgroup> subgroups;
    std::vector<Similar> similars;
    std::vector<Named> pathologies;
    std::vector<std::pair<int, int>> productSal; // product, sal
    std::vector<ProductSubgroup> productSubgroup;
    std::vector<std::pair<int, int>> productSimilar;   // product, similar
    std::vector<std::pair<int, int>> productPathology; // product, pathology
    std::vector<std::pair<int, int>> relatedPathologies;
    QList<PmcRate> rates;
    QString listFile;  // the list's file name, without folder
    QDate edition;     // null when neither the list's notes nor its file name give one
    int salesYear = 0; // the year of the list's COMERCIALIZAÇÃO column, 0 without one

    /// Rows whose class field has no "CODE - NAME": their products get no subgroup from them.
    int rowsWithoutClass() const { return m_rowsWithoutClass; }
    /// Rows that repeated a presentation already seen.
    int repeatedPresentations() const { return m_repeated; }

    /// Values of usable rows that were left out (a wrong EAN, a price that is no number), by kind, with
    /// the first rows of each.
    const QMap<QString, int>& dropped() const { return m_dropped; }
    const QMap<QString, QList<int>>& droppedRows() const { return m_droppedRows; }
    /// How many rows a kind of dropped value names in droppedRows.
    static constexpr int kRowsListed = 10;

    enum class Ean { Placeholder, Valid, NotDigits, TooLong, WrongLength, WrongCheckDigit };
    /// What an EAN field holds: nothing ("-", blanks, zeros), a GTIN-8, -12, -13 or -14 with its check
    /// digit right, or one of the faults.
    static Ean checkEan(const QString& field);
    /// The real EANs of a row's EAN fields, in order, without repeats.
    static QStringList realEans(const QStringList& fields);
    /// The first real EAN of a row's EAN fields, or an empty text.
    static QString firstEan(const QStringList& eans);
    /// A price as the list writes it ("1851.53", "1.851,53", "1851,5", "54,23*": the asterisk marks an
    /// ICMS-exempt price and sets exempt) in cents; nothing for a blank or a placeholder ("-", "--", "—",
    /// "–", "- (*)"); a text that is no amount of money gives reason and nothing.
    static std::optional<qint64> parsePrice(const QString& text, QString* reason, bool* exempt = nullptr);
    /// The digits of a code column (REGISTRO, CÓDIGO GGREM) when it holds exactly length of them, else empty.
    static QString codeDigits(const QString& text, int length);
    /// The name key of a second-level class code: "J01" and "J1" are both "J1".
    static QString groupKey(const QString& code);
    /// The ingredients of a substance field, blanks collapsed, in the order written, without repeats.
    static QStringList splitSubstances(const QString& field);

private:
    struct Spellings
    {
        std::unordered_map<QString, int> counts;
        QStringList order;
        void add(const QString& name);
        QString best() const;
    };
    struct LabWork
    {
        Spellings names;
    };
    struct ProductWork
    {
        QString name;
        int lab;
        Spellings tipos;
        std::set<int> sais;
        std::set<int> subgroups;
        bool reference = false;
    };
    struct SubgroupWork
    {
        QString groupCode; // as first written ("J01")
        Spellings names;
    };

    void drop(const QString& kind, int row);

    QList<int> m_factoryToRate; // per PF column, the index in rates of the PMC column of its rate, or -1
    QHash<QString, QString> m_groupNames;
    QMap<QString, int> m_dropped;
    QMap<QString, QList<int>> m_droppedRows;
    // The indexes grow with the list: std::unordered_map, as Qt 6.4's QHash inserts in a noexcept function,
    // where running out of memory ends the process instead of the import.
    std::unordered_map<QString, int> m_labIndex;
    std::vector<LabWork> m_labs;
    std::unordered_map<QString, int> m_productIndex;
    std::vector<ProductWork> m_products;
    std::unordered_map<QString, int> m_presentationIndex;
    std::unordered_map<QString, int> m_salIndex;
    std::unordered_map<QString, int> m_subgroupIndex;
    std::vector<SubgroupWork> m_subgroups;
    std::unordered_map<QString, bool> m_referenceTipos; // type as written -> whether it names a reference drug
    int m_rowsWithoutClass = 0;
    int m_repeated = 0;
};
