/*
 * Decides which consumer price column of the loaded list to show, finds presentations by barcode,
 * and turns the list's raw values into text for the counter. carrega has to run first: it checks
 * which tables the database has, picks the rate and leaves qrApresentacaoPreco with its SQL and
 * rate parameter set, while the product parameter and the opening are left to the caller.
 * localizaEan answers only once carrega has found the barcode table. The text helpers touch no
 * query; textoPreco and dicaPreco test the same conditions in the same order, so a price and its
 * hint agree.
 */
#include "ListaPrecos.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int kAliquotaPadrao = 1800; // the installed default, [Preco] Aliquota=18

// Writes hundredths of a percent with a decimal comma and no needless zero: 1800 gives "18", 1750
// gives "17,5" and 1705 gives "17,05".
QString taxa(int centesimos)
{
    QString text = QString::number(centesimos / 100);
    if (centesimos % 100 != 0) {
        text += QLatin1Char(',') + QString::number(centesimos % 100).rightJustified(2, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
    }
    return text;
}

// A product's presentations: the first EAN of each, its class and hospital-only flag, the PMC of the chosen
// column; with the tables of what else the list tells, the exemption, the year not sold and the factory price.
QStringList sqlApresentacaoPreco(bool comRegistro)
{
    QStringList sql = {QStringLiteral("Select a.apr_codigo_dosavia, a.apr_descricao, e.ean_texto As ean,"),
                       QStringLiteral("t.tar_tarja As tarja, t.tar_hospitalar As hospitalar, x.pre_pmc As pmc,")};
    // The casts of Null keep the column names and types the same in both forms, so a reader of the
    // query need not know which tables the database has.
    sql << (comRegistro ? QStringLiteral("r.reg_isento_icms As isento, r.reg_nao_comerc_ano As nao_comerc, "
                                         "f.pf_valor As pf")
                        : QStringLiteral("Cast(Null As Integer) As isento, Cast(Null As Integer) As nao_comerc, "
                                         "Cast(Null As Numeric(15,2)) As pf"));
    sql << QStringLiteral("From Apresentacao a")
        << QStringLiteral(
               "Left Join apresentacao_ean e On (e.ean_codigo_apr = a.apr_codigo_dosavia And e.ean_ordem = 1)")
        << QStringLiteral("Left Join apresentacao_tarja t On (t.tar_codigo_apr = a.apr_codigo_dosavia)")
        << QStringLiteral("Left Join apresentacao_preco x On (x.pre_codigo_apr = a.apr_codigo_dosavia")
        << QStringLiteral("And x.pre_codigo_ali = :pCodAliquota)");
    // The factory price is joined on the same rate parameter as the PMC, so both prices in a row
    // belong to one rate. These are left joins: a presentation without a price or record still
    // appears, with nulls.
    if (comRegistro) {
        sql << QStringLiteral("Left Join apresentacao_registro r On (r.reg_codigo_apr = a.apr_codigo_dosavia)")
            << QStringLiteral("Left Join apresentacao_pf f On (f.pf_codigo_apr = a.apr_codigo_dosavia")
            << QStringLiteral("And f.pf_codigo_ali = :pCodAliquota)");
    }
    sql << QStringLiteral("Where (a.apr_codigo_pro = :pCodProduto) Order By a.apr_descricao");
    return sql;
}

// Upper case without accents, blanks collapsed: how the list's spellings are compared.
QString dobra(const QString& text)
{
    // Decomposing turns "Ç" into a C followed by a combining mark; dropping such marks makes
    // "Restrição" compare as "RESTRICAO".
    const QString decomposed = text.simplified().normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out += c;
        }
    }
    return out.toUpper();
}

} // namespace

// Only sets the SQL; nothing is opened here. qrApresentacaoPreco starts with the full form, which
// carrega replaces once it knows which tables exist.
ListaPrecos::ListaPrecos(Database& database, Transaction& transaction)
    : qrApresentacaoPreco(database, transaction), qrEan(database, transaction), m_qrLista(database, transaction)
{
    qrApresentacaoPreco.setObjectName(QStringLiteral("qrApresentacaoPreco"));
    qrApresentacaoPreco.setSql(sqlApresentacaoPreco(true));
    m_qrLista.setObjectName(QStringLiteral("qrListaPrecos"));
    qrEan.setObjectName(QStringLiteral("qrEan"));
    // A GTIN of up to 14 digits does not fit the 4-byte parameters: it comes in two parts. Only the
    // presentations of listed products (with their laboratory) count.
    qrEan.setSql({QStringLiteral("Select First 1 a.apr_codigo_pro, a.apr_codigo_dosavia From apresentacao_ean e"),
                  QStringLiteral("Join apresentacao a On (a.apr_codigo_dosavia = e.ean_codigo_apr)"),
                  QStringLiteral("Join produto p On (p.pro_codigo = a.apr_codigo_pro)"),
                  QStringLiteral("Join laboratorio l On (l.lab_codigo = p.pro_codigo_lab)"),
                  QStringLiteral("Where (e.ean_codigo = Cast(:pEanAlto As BigInt) * 1000000000 + :pEanBaixo)"),
                  QStringLiteral("Order By e.ean_ordem, a.apr_codigo_dosavia")});
}

void ListaPrecos::carrega(const QString& aliquota)
{
    // Cleared before anything is looked up, so that the early returns below leave no prices, title
    // or hint from a previous load. m_temEans can still end up true without prices.
    m_temEans = false;
    m_temPrecos = false;
    m_tituloPmc.clear();
    m_dicaPmc.clear();

    m_qrLista.close();
    m_qrLista.setSql({QStringLiteral("Select Trim(rdb$relation_name) As nome From rdb$relations"),
                      QStringLiteral("Where rdb$relation_name In ('APRESENTACAO_EAN', 'APRESENTACAO_PRECO',"),
                      QStringLiteral("'APRESENTACAO_TARJA', 'LISTA_PRECO', 'LISTA_ALIQUOTA',"),
                      QStringLiteral("'APRESENTACAO_REGISTRO', 'APRESENTACAO_PF')")});
    m_qrLista.prepare();
    m_qrLista.open();
    QSet<QString> tabelas;
    for (int row = 0; m_qrLista.moveTo(row); ++row) {
        tabelas.insert(m_qrLista.fieldText(QStringLiteral("NOME")));
    }
    m_qrLista.close();
    m_temEans = tabelas.contains(QStringLiteral("APRESENTACAO_EAN"));
    // A database made before the exemption, the factory price and the sales were kept lacks their tables.
    const bool comRegistro = tabelas.contains(QStringLiteral("APRESENTACAO_REGISTRO")) &&
                             tabelas.contains(QStringLiteral("APRESENTACAO_PF"));
    // The two newer tables are taken out of the count when both are there: 7 - 2 and 5 - 0 both
    // reach the 5 that prices need.
    if (tabelas.size() - (comRegistro ? 2 : 0) < 5) {
        return;
    }

    m_qrLista.setSql({QStringLiteral("Select l.lis_arquivo, l.lis_edicao, r.ali_codigo,"),
                      QStringLiteral("Cast(r.ali_valor * 100 As Integer) As ali_centesimos"),
                      QStringLiteral("From lista_preco l Join lista_aliquota r On (r.ali_alc = 0)"),
                      QStringLiteral("Order By r.ali_valor")});
    m_qrLista.prepare();
    m_qrLista.open();
    if (m_qrLista.isEmpty()) {
        m_qrLista.close();
        return;
    }
    // A text that is not a readable rate counts as 18%, the default.
    const int desejada = aliquotaCentesimos(aliquota).value_or(kAliquotaPadrao);
    // Rates in ascending order: the last one not above the wish, else the first.
    int escolhida = -1;
    qint32 codigo = 0;
    for (int row = 0; m_qrLista.moveTo(row); ++row) {
        const int centesimos = m_qrLista.fieldInt(QStringLiteral("ALI_CENTESIMOS"));
        // With rates 12, 17 and 20, a wish of 18 ends on 17, and a wish of 7 keeps 12 because the
        // first row is taken unconditionally. This relies on the query's ascending order.
        if (row == 0 || centesimos <= desejada) {
            escolhida = centesimos;
            codigo = m_qrLista.fieldInt(QStringLiteral("ALI_CODIGO"));
        }
    }
    // The loop has run past the last row. Edition and file name come from the list's own row,
    // repeated beside each rate, so the first row will do.
    m_qrLista.first();
    const QDate edicao = QDate::fromString(m_qrLista.fieldText(QStringLiteral("LIS_EDICAO")), Qt::ISODate);
    const QString arquivo = m_qrLista.fieldText(QStringLiteral("LIS_ARQUIVO"));
    m_qrLista.close();

    // Set only now that a rate has been chosen.
    m_temPrecos = true;
    m_codigoAliquota = codigo;
    qrApresentacaoPreco.close();
    qrApresentacaoPreco.setSql(sqlApresentacaoPreco(comRegistro));
    qrApresentacaoPreco.setParamInt(QStringLiteral("pCodAliquota"), codigo);
    m_tituloPmc = QStringLiteral("PMC %1%").arg(taxa(escolhida));
    if (edicao.isValid()) {
        const qint64 dias = edicao.daysTo(m_hoje.isValid() ? m_hoje : QDate::currentDate());
        // An edition dated in the future also reads "de hoje", since its difference in days is
        // negative.
        const QString idade = dias <= 0   ? QStringLiteral("de hoje")
                              : dias == 1 ? QStringLiteral("há 1 dia")
                                          : QStringLiteral("há %1 dias").arg(dias);
        m_dicaPmc = QStringLiteral("Lista CMED de %1, %2").arg(edicao.toString(QStringLiteral("dd/MM/yyyy")), idade);
        // The column title shows the age only for an old list; the hint shows it for any valid
        // edition date.
        if (dias > kDiasAntiga) {
            m_tituloPmc += QStringLiteral(" (%1)").arg(idade);
        }
    } else {
        m_dicaPmc = QStringLiteral("Lista CMED do arquivo %1").arg(arquivo);
    }
    // Tells the user that the prices shown are for another rate than the one asked for.
    if (escolhida != desejada) {
        m_dicaPmc += QStringLiteral(". A lista não tem a alíquota de %1%; mostrado o PMC a %2%.")
                         .arg(taxa(desejada), taxa(escolhida));
    }
    // The rate sentence above already ends with a full stop, the plain edition text does not; the
    // separator is chosen so that exactly one stands before the notice.
    if (!m_aviso.isEmpty()) {
        m_dicaPmc += (m_dicaPmc.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + m_aviso;
    }
}

std::optional<ListaPrecos::Achado> ListaPrecos::localizaEan(const QString& ean)
{
    // The check also guarantees at most 14 digits and nothing else, so the conversion below cannot
    // fail.
    if (!m_temEans || !gtinValido(ean)) {
        return std::nullopt;
    }
    // 7891234567895 is sent as 7891 and 234567895, which the query joins again. Even 14 digits
    // leave at most 99999 for the high part, so both fit 32 bits. Leading zeros vanish in the
    // number: a 12-digit code and the same code padded to 13 find the same row.
    const qint64 valor = ean.toLongLong();
    qrEan.close();
    qrEan.setParamInt(QStringLiteral("pEanAlto"), qint32(valor / 1000000000));
    qrEan.setParamInt(QStringLiteral("pEanBaixo"), qint32(valor % 1000000000));
    qrEan.prepare();
    qrEan.open();
    std::optional<Achado> achado;
    // If several presentations carry the code, the query's order gives the one with the lowest
    // ean_ordem, then the lowest presentation code.
    if (!qrEan.isEmpty()) {
        achado = Achado{qrEan.fieldInt(QStringLiteral("APR_CODIGO_PRO")),
                        qrEan.fieldInt(QStringLiteral("APR_CODIGO_DOSAVIA"))};
    }
    qrEan.close();
    return achado;
}

bool ListaPrecos::gtinValido(const QString& text)
{
    const qsizetype n = text.size();
    if (n != 8 && n != 12 && n != 13 && n != 14) {
        return false;
    }
    int sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Covers the check digit too, which the return line converts by subtraction.
        if (c < '0' || c > '9') {
            return false;
        }
        // Weights 3 and 1 alternate leftwards from the digit before the check digit.
        if (i < n - 1) {
            sum += (c - '0') * ((n - 1 - i) % 2 == 1 ? 3 : 1);
        }
    }
    // For 12345670 the weighted sum is 3+2+9+4+15+6+21 = 60, so the check digit is 0. The outer
    // remainder turns the 10 obtained there into 0.
    return (10 - sum % 10) % 10 == text[n - 1].unicode() - '0';
}

// Works on the decimal text itself, so no floating-point rounding enters: "-1234.5" becomes "R$
// -1.234,50". Blank input stays blank, and decimals beyond the second are kept.
QString ListaPrecos::formataReais(const QString& amount)
{
    QString text = amount.trimmed();
    if (text.isEmpty()) {
        return text;
    }
    const bool negativo = text.startsWith(QLatin1Char('-'));
    // The sign must go before grouping, or it would count as a digit and "-123" would come out as
    // "-.123".
    if (negativo) {
        text.remove(0, 1);
    }
    const qsizetype ponto = text.indexOf(QLatin1Char('.'));
    const QString inteiros = ponto < 0 ? text : text.left(ponto);
    const QString centavos = (ponto < 0 ? QString() : text.mid(ponto + 1)).leftJustified(2, QLatin1Char('0'));
    QString agrupado;
    for (qsizetype i = 0; i < inteiros.size(); ++i) {
        if (i > 0 && (inteiros.size() - i) % 3 == 0) {
            agrupado += QLatin1Char('.');
        }
        agrupado += inteiros[i];
    }
    return QStringLiteral("R$ %1%2,%3").arg(negativo ? QStringLiteral("-") : QString(), agrupado, centavos);
}

std::optional<int> ListaPrecos::aliquotaCentesimos(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]{1,2})(?:[.,]([0-9]{1,2}))?\\s*%?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QString fraction = m.captured(2);
    // A single decimal digit means tenths: "17,5" gives 1700 + 50 = 1750, while "17,05" gives
    // 1705. A missing fraction converts to 0.
    return m.captured(1).toInt() * 100 + (fraction.size() == 1 ? fraction.toInt() * 10 : fraction.toInt());
}

// Reduces the many spellings of a class to a few fixed texts: "Tarja Vermelha (*)" loses its mark,
// is folded, drops the leading word and ends as "Vermelha".
ListaPrecos::Tarja ListaPrecos::tarja(const QString& escrita)
{
    Tarja t;
    QString texto = escrita.simplified();
    // Tested before the marks are removed. "(**)" does not contain "(*)", so it does not set the
    // flag.
    t.registro = texto.contains(QLatin1String("(*)"));
    texto.remove(QLatin1String("(**)")).remove(QLatin1String("(*)"));
    QString chave = dobra(texto);
    if (chave.startsWith(QLatin1String("TARJA"))) {
        chave = chave.mid(5).trimmed();
    }
    while (chave.startsWith(QLatin1Char('-'))) {
        chave = chave.mid(1).trimmed();
    }
    if (chave == QLatin1String("VERMELHA")) {
        t.texto = QStringLiteral("Vermelha");
    } else if (chave == QLatin1String("VERMELHA SOB RESTRICAO")) {
        t.texto = QStringLiteral("Vermelha sob restrição");
    } else if (chave == QLatin1String("PRETA")) {
        t.texto = QStringLiteral("Preta");
    } else if (chave == QLatin1String("SEM TARJA") || chave == QLatin1String("VENDA LIVRE") ||
               chave == QLatin1String("LIVRE")) {
        t.texto = QStringLiteral("Venda livre");
    } else if (chave.isEmpty() || chave == QLatin1String("SEM INFORMACOES DE TARJA") ||
               chave == QLatin1String("SEM INFORMACAO DE TARJA")) {
        // Only a mark of no value was written, or nothing at all.
        t.texto = escrita.trimmed().isEmpty() ? QString() : QStringLiteral("não informada");
    } else {
        // Unknown wording is shown with its own accents and case, without the marks, rather than
        // lost.
        t.texto = texto.simplified();
    }
    return t;
}

QString ListaPrecos::textoTarja(const QString& escrita, bool hospitalar)
{
    const QString classe = tarja(escrita).texto;
    if (!hospitalar) {
        return classe;
    }
    return classe.isEmpty() ? QStringLiteral("uso hospitalar") : classe + QStringLiteral(", uso hospitalar");
}

QString ListaPrecos::textoPreco(const QString& pmc, bool isento, bool hospitalar, const QString& pf)
{
    // A consumer price wins over the hospital flag; the factory price appears only for a hospital
    // presentation without a PMC.
    if (!pmc.trimmed().isEmpty()) {
        return formataReais(pmc) + (isento ? QStringLiteral("*") : QString());
    }
    if (!hospitalar) {
        return QString();
    }
    return pf.trimmed().isEmpty() ? QStringLiteral("uso hospitalar")
                                  : QStringLiteral("uso hospitalar, PF %1").arg(formataReais(pf));
}

QString ListaPrecos::dicaPreco(const QString& pmc, bool isento, bool hospitalar, const QString& pf)
{
    // Explains the asterisk that textoPreco adds to an exempt price.
    if (!pmc.trimmed().isEmpty()) {
        return isento ? QStringLiteral("isento de ICMS") : QString();
    }
    if (!hospitalar) {
        return QString();
    }
    return pf.trimmed().isEmpty()
               ? QStringLiteral("uso hospitalar: a lista não dá preço ao consumidor")
               : QStringLiteral("uso hospitalar: a lista não dá preço ao consumidor; PF é o preço de fábrica");
}
