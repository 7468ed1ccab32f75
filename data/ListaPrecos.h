#pragma once

#include "Query.h"

#include <optional>
#include <QDate>
#include <QString>

class Database;
class Transaction;

/// What the national price list adds at the counter: a presentation found by its bar code, and the
/// presentations of a product with EAN, prescription class and maximum consumer price (PMC). A database
/// without the list's tables, or with them empty, has none of it: the windows then show the catalogue as
/// designed.
class ListaPrecos
{
public:
    ListaPrecos(Database& database, Transaction& transaction);

    /// Reads which list the database holds and chooses its PMC column for the rate configured (a text such
    /// as "18" or "17,5"; anything else means 18): that rate, else the nearest lower one the list has, else
    /// its lowest.
    void carrega(const QString& aliquota);
    /// Whether the database holds bar codes (it may hold them without prices).
    bool temEans() const { return m_temEans; }
    /// Whether the database holds prices: the presentations then come from qrApresentacaoPreco.
    bool temPrecos() const { return m_temPrecos; }
    /// The PMC column's title ("PMC 18%"; past kDiasAntiga days "PMC 18% (há 56 dias)") and tooltip ("Lista
    /// CMED de 09/11/2026, há 56 dias").
    QString tituloPmc() const { return m_tituloPmc; }
    QString dicaPmc() const { return m_dicaPmc; }
    /// A sentence the tooltip ends with, from the next carrega() on: what the configured rate holds wrong.
    void setAviso(const QString& aviso) { m_aviso = aviso; }
    /// The chosen PMC column (lista_aliquota.ali_codigo), the parameter pCodAliquota.
    qint32 codigoAliquota() const { return m_codigoAliquota; }
    /// The day the list's age is counted to; a null date (as built) is the clock's today.
    void setHoje(const QDate& hoje) { m_hoje = hoje; }
    /// A list older than this many days is named stale in the PMC column's title.
    static constexpr int kDiasAntiga = 45;

    /// A product's presentations by description, with APR_CODIGO_DOSAVIA, APR_DESCRICAO, EAN, TARJA (as the
    /// list writes it), HOSPITALAR (1 for hospital-only), PMC and PF (amounts as the engine writes them,
    /// "1851.53"), ISENTO (1 for ICMS-exempt prices) and NAO_COMERC (the year the list says it was not sold);
    /// the last three are null in a database made before they were kept. Parameter pCodProduto.
    Query qrApresentacaoPreco;

    /// The bar-code search: one row (APR_CODIGO_PRO, APR_CODIGO_DOSAVIA); parameters pEanAlto and pEanBaixo,
    /// the code's digits above and below the last nine.
    Query qrEan;

    struct Achado
    {
        qint32 produto;
        qint32 apresentacao;
    };
    /// The listed presentation whose bar code is ean (a valid GTIN); nothing when no presentation has it.
    std::optional<Achado> localizaEan(const QString& ean);

    /// True for 8, 12, 13 or 14 digits whose last is the GS1 check digit of the others.
    static bool gtinValido(const QString& text);
    /// An amount as the engine writes it ("1851.53", "  12.5") in Brazilian money: "R$ 1.851,53". An empty
    /// text stays empty.
    static QString formataReais(const QString& amount);
    /// A configured rate ("18", "17,5", "17.5") in hundredths; nothing for anything else.
    static std::optional<int> aliquotaCentesimos(const QString& text);

    /// The prescription class as the clerk reads it: "Vermelha", "Vermelha sob restrição", "Preta", "Venda
    /// livre", "não informada" for the list's no-value marks; anything else as written. registro: the
    /// list's "(*)", a value taken from the registration records.
    struct Tarja
    {
        QString texto;
        bool registro = false;
    };
    static Tarja tarja(const QString& escrita);
    /// The class cell: the class, with ", uso hospitalar" for a hospital-only presentation.
    static QString textoTarja(const QString& escrita, bool hospitalar);
    /// The price cell: the PMC in reais, with "*" when exempt from ICMS; without a PMC, for a hospital-only
    /// presentation, why ("uso hospitalar", with its factory price "PF R$ 12,34").
    static QString textoPreco(const QString& pmc, bool isento, bool hospitalar, const QString& pf);
    /// The price cell's tooltip, or an empty text.
    static QString dicaPreco(const QString& pmc, bool isento, bool hospitalar, const QString& pf);

private:
    Query m_qrLista;
    bool m_temEans = false;
    bool m_temPrecos = false;
    QDate m_hoje;
    qint32 m_codigoAliquota = 0;
    QString m_tituloPmc;
    QString m_dicaPmc;
    QString m_aviso;
};
