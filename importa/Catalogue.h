#pragma once

#include "PriceList.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <set>
#include <utility>
#include <vector>

/// The price list turned into Zelquimo's tables. Records go in one by one; finish() numbers every row
/// and builds the links; the pathologies, when a file of them is given, come after.
///
/// - a laboratory per CNPJ, named by its most frequent spelling;
/// - a product per (product name, laboratory); a presentation per text of a product, its EAN the first
///   real one (placeholders "-", blanks and zeros are not EANs);
/// - the substance field split on ';' and '+' into active ingredients;
/// - the class "CODE - NAME" as a subgroup, in the group of the code's first two levels ("N2B" -> "N2"),
///   named from the shipped table or, when the table lacks the code, by the code;
/// - a similar drug per reference product, linked to every product with exactly its set of ingredients.
class Catalogue
{
public:
    /// groupNames: second-level code -> name ("N2" -> "ANALGÉSICOS").
    explicit Catalogue(QHash<QString, QString> groupNames);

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
    };
    struct Presentation
    {
        int code;
        int product;
        QString text;
        QString ean; // empty when the list gave none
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

    /// Rows whose class field has no "CODE - NAME": their products get no subgroup from them.
    int rowsWithoutClass() const { return m_rowsWithoutClass; }
    /// Rows that repeated a presentation already seen.
    int repeatedPresentations() const { return m_repeated; }

    /// The first real EAN of a row's EAN fields, or an empty text.
    static QString firstEan(const QStringList& eans);
    /// The ingredients of a substance field, blanks collapsed, in the order written, without repeats.
    static QStringList splitSubstances(const QString& field);

private:
    struct Spellings
    {
        QHash<QString, int> counts;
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
        std::set<int> sais;
        std::set<int> subgroups;
        bool reference = false;
    };
    struct SubgroupWork
    {
        QString code;
        Spellings names;
    };

    QHash<QString, QString> m_groupNames;
    QHash<QString, int> m_labIndex;
    std::vector<LabWork> m_labs;
    QHash<QString, int> m_productIndex;
    std::vector<ProductWork> m_products;
    QHash<QString, int> m_presentationIndex;
    QHash<QString, int> m_salIndex;
    QHash<QString, int> m_subgroupIndex;
    std::vector<SubgroupWork> m_subgroups;
    int m_rowsWithoutClass = 0;
    int m_repeated = 0;
};
