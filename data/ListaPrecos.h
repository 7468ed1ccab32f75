#pragma once

#include "Query.h"

#include <optional>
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
    /// The PMC column's title ("PMC 18%") and tooltip ("Lista CMED de 08/12/2026").
    QString tituloPmc() const { return m_tituloPmc; }
    QString dicaPmc() const { return m_dicaPmc; }
    /// The chosen PMC column (lista_aliquota.ali_codigo), the parameter pCodAliquota.
    qint32 codigoAliquota() const { return m_codigoAliquota; }

    /// A product's presentations by description, with APR_CODIGO_DOSAVIA, APR_DESCRICAO, EAN, TARJA and
    /// PMC (the amount as the engine writes it, "1851.53"); parameter pCodProduto.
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

private:
    Query m_qrLista;
    bool m_temEans = false;
    bool m_temPrecos = false;
    qint32 m_codigoAliquota = 0;
    QString m_tituloPmc;
    QString m_dicaPmc;
};
