#include "BuscaProdutos.h"

#include "DataModule.h"
#include "Palavras.h"

#include <algorithm>

std::optional<BuscaProdutos> BuscaProdutos::porPalavras(const QString& texto)
{
    QStringList palavras = Palavras::palavras(texto);
    palavras.removeDuplicates();
    if (palavras.isEmpty()) {
        return std::nullopt;
    }
    // The longest word, the likeliest to be rare, picks the products; each other one must be there too.
    std::stable_sort(palavras.begin(), palavras.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    BuscaProdutos busca;
    busca.sql = TDM::sqlProdutosCabecalho() +
                QStringLiteral("Inner Join (Select Distinct ppa_codigo_pro From produto_palavra Where ppa_palavra "
                               "Starting With :pPalavra1) Achado on (Achado.ppa_codigo_pro = Produto.pro_codigo) ");
    busca.parametros << qMakePair(QStringLiteral("pPalavra1"), palavras.front());
    for (qsizetype i = 1; i < palavras.size(); ++i) {
        const QString nome = QStringLiteral("pPalavra%1").arg(i + 1);
        busca.sql += QStringLiteral("%1 Exists (Select 1 From produto_palavra Where ppa_codigo_pro = "
                                    "Produto.pro_codigo And ppa_palavra Starting With :%2) ")
                         .arg(i == 1 ? QStringLiteral("Where") : QStringLiteral("And"), nome);
        busca.parametros << qMakePair(nome, palavras[i]);
    }
    busca.sql += TDM::sqlProdutosOrdem();
    return busca;
}

std::optional<BuscaProdutos> BuscaProdutos::porRegistro(const QString& digitos)
{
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
    busca.sql = TDM::sqlProdutosCabecalho() +
                QStringLiteral("Inner Join (Select Distinct apr_codigo_pro From apresentacao Inner Join "
                               "apresentacao_registro on (reg_codigo_apr = apr_codigo_dosavia) Where %1) Achado on "
                               "(Achado.apr_codigo_pro = Produto.pro_codigo) ")
                    .arg(condicao) +
                TDM::sqlProdutosOrdem();
    busca.parametros << qMakePair(QStringLiteral("pCodigo"), digitos);
    return busca;
}
