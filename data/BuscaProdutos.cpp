/*
 * Builds the two statements of a product search, by words or by code, with the values they need.
 * Each builder puts the same conditions into sql, between the shared head and the shared order
 * clause, and into prova, which has neither. The two texts must change together, or prova would
 * stop telling whether sql gives rows. Searched text goes only into parametros, under the names
 * the conditions use.
 */
#include "BuscaProdutos.h"

#include "DataModule.h"
#include "Palavras.h"

#include <algorithm>

std::optional<BuscaProdutos> BuscaProdutos::porPalavras(const QString& texto)
{
    QStringList palavras = Palavras::palavras(texto);
    // Each word left costs one more condition and parameter, so a repeated one is dropped.
    palavras.removeDuplicates();
    if (palavras.isEmpty()) {
        return std::nullopt;
    }
    // The longest word, the likeliest to be rare, picks the products; each other one must be there too.
    std::stable_sort(palavras.begin(), palavras.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    BuscaProdutos busca;
    // Distinct keeps a product on one line when several of its words begin with the searched one.
    busca.sql = TDM::sqlProdutosCabecalho() +
                QStringLiteral("Inner Join (Select Distinct ppa_codigo_pro From produto_palavra Where ppa_palavra "
                               "Starting With :pPalavra1) Achado on (Achado.ppa_codigo_pro = Produto.pro_codigo) ");
    // Laboratorio gives no column here, but the list's head joins it too: a product without one
    // must not count as found.
    busca.prova = QStringLiteral("Select First 1 Produto.pro_codigo From produto_palavra Inner Join Produto on "
                                 "(Produto.pro_codigo = produto_palavra.ppa_codigo_pro) Inner Join Laboratorio on "
                                 "(Laboratorio.lab_codigo = Produto.pro_codigo_lab) Where "
                                 "(produto_palavra.ppa_palavra Starting With :pPalavra1) ");
    busca.parametros << qMakePair(QStringLiteral("pPalavra1"), palavras.front());
    for (qsizetype i = 1; i < palavras.size(); ++i) {
        // For the words "sod" and "dipirona", the sort gives pPalavra1 = "dipirona" and pPalavra2
        // = "sod".
        const QString nome = QStringLiteral("pPalavra%1").arg(i + 1);
        const QString existe = QStringLiteral("Exists (Select 1 From produto_palavra Outra Where Outra.ppa_codigo_pro "
                                              "= Produto.pro_codigo And Outra.ppa_palavra Starting With :%1) ")
                                   .arg(nome);
        // In sql the first word sits inside the join, so the second opens the Where; prova already
        // has its Where.
        busca.sql += (i == 1 ? QStringLiteral("Where ") : QStringLiteral("And ")) + existe;
        busca.prova += QStringLiteral("And ") + existe;
        busca.parametros << qMakePair(nome, palavras[i]);
    }
    busca.sql += TDM::sqlProdutosOrdem();
    return busca;
}

std::optional<BuscaProdutos> BuscaProdutos::porRegistro(const QString& digitos)
{
    // Only the length picks the column and the comparison; the parameter has the same name in all
    // three cases.
    QString condicao;
    if (digitos.size() == 9) {
        condicao = QStringLiteral("reg_registro Starting With :pCodigo");
    } else if (digitos.size() == 13) {
        condicao = QStringLiteral("reg_registro = :pCodigo");
    } else if (digitos.size() == 15) {
        condicao = QStringLiteral("reg_ggrem = :pCodigo");
    } else {
        return std::nullopt;
    }
    BuscaProdutos busca;
    // Distinct again: several presentations of one product may match the 9 digits.
    busca.sql = TDM::sqlProdutosCabecalho() +
                QStringLiteral("Inner Join (Select Distinct apr_codigo_pro From apresentacao Inner Join "
                               "apresentacao_registro on (reg_codigo_apr = apr_codigo_dosavia) Where %1) Achado on "
                               "(Achado.apr_codigo_pro = Produto.pro_codigo) ")
                    .arg(condicao) +
                TDM::sqlProdutosOrdem();
    busca.prova = QStringLiteral("Select First 1 Produto.pro_codigo From apresentacao_registro Inner Join "
                                 "apresentacao on (apr_codigo_dosavia = reg_codigo_apr) Inner Join Produto on "
                                 "(Produto.pro_codigo = apr_codigo_pro) Inner Join Laboratorio on "
                                 "(Laboratorio.lab_codigo = Produto.pro_codigo_lab) Where %1")
                      .arg(condicao);
    busca.parametros << qMakePair(QStringLiteral("pCodigo"), digitos);
    return busca;
}
