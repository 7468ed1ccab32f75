/*
 * Lists the presentations equivalent to one given presentation and opens the chosen one in the
 * products window. FormCreate picks the statements and lays out the grid; MostraEquivalentes then
 * finds the presentation's group, runs the list and marks the row asked about; EscolheAtual closes
 * the window and hands the current row on. Both queries hang on the data module and are shared by
 * its equivalents windows, so each window closes their rows when it goes. FormCreate must run
 * before MostraEquivalentes, which takes an empty group statement to mean that the database keeps
 * no equivalents.
 */
#include "Equivalentes.h"

#include "DataModule.h"
#include "DBGrid.h"
#include "DoorIcon.h"
#include "Produtos.h"

#include <optional>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TfrmEquivalentes* frmEquivalentes = nullptr;

namespace {

const QString kTitulo = QStringLiteral("Equivalentes");

// The price per unit as the clerk reads it: "R$ 0,45/un", "R$ 0,12/mL".
QString precoPorUnidade(const QString& valor, const QString& unidade)
{
    // A blank price gives blank text, so a pack without one does not show a lone "/un".
    return valor.trimmed().isEmpty() ? QString()
                                     : ListaPrecos::formataReais(valor) + QLatin1Char('/') + unidade.trimmed();
}

// The equivalents of a group; with prices, the chosen PMC column's price and the price per unit, cheapest per
// unit first, then the packs counted in another unit, then those whose count was not read by their price, then
// those without a price.
QStringList sqlEquivalentes(bool comPrecos)
{
    QStringList sql = {QStringLiteral("Select a.apr_codigo_dosavia, a.apr_codigo_pro, p.pro_nome, l.lab_nome,"),
                       QStringLiteral("t.pti_tipo, a.apr_descricao, e.eqv_unidade,")};
    // Both forms return PMC and POR_UNIDADE, so code that looks fields up by name works with
    // either. A pack of 30 at 13.50 gives 0.45; a null price or content makes the quotient null.
    // The cast serves the display only: the ordering below divides again without it.
    sql << (comPrecos ? QStringLiteral("x.pre_pmc As pmc, Cast(x.pre_pmc / e.eqv_conteudo As Numeric(15,2)) As "
                                       "por_unidade")
                      : QStringLiteral("Cast(Null As Numeric(15,2)) As pmc, Cast(Null As Numeric(15,2)) As "
                                       "por_unidade"));
    sql << QStringLiteral("From apresentacao_equivalencia e")
        << QStringLiteral("Join apresentacao a On (a.apr_codigo_dosavia = e.eqv_codigo_apr)")
        << QStringLiteral("Join produto p On (p.pro_codigo = a.apr_codigo_pro)")
        << QStringLiteral("Left Join laboratorio l On (l.lab_codigo = p.pro_codigo_lab)")
        << QStringLiteral("Left Join produto_tipo t On (t.pti_codigo_pro = p.pro_codigo)");
    // With prices the statement takes three parameters: pCodAliquota, pGrupo and pCodApresentacao.
    // If the current pack is counted in mL, priced mL packs get sort key 0 and go by price per mL,
    // while an ampoule pack gets key 1 and follows them, however low its price per ampoule.
    if (comPrecos) {
        // The price column is chosen in the join, not in the Where: a pack with no price in that
        // column keeps its row, with nulls, instead of dropping out of the list.
        sql << QStringLiteral("Left Join apresentacao_preco x On (x.pre_codigo_apr = a.apr_codigo_dosavia")
            << QStringLiteral("And x.pre_codigo_ali = :pCodAliquota)")
            << QStringLiteral("Where (e.eqv_codigo_eqg = :pGrupo)")
            // Prices per unit compare only in the current presentation's unit: packs counted otherwise (ampoules
            // beside mL) come after.
            << QStringLiteral("Order By Case When x.pre_pmc Is Null Then 3 When e.eqv_conteudo Is Null Then 2")
            << QStringLiteral("When e.eqv_unidade Is Distinct From (Select c.eqv_unidade From "
                              "apresentacao_equivalencia c")
            << QStringLiteral("Where c.eqv_codigo_apr = :pCodApresentacao) Then 1 Else 0 End,")
            << QStringLiteral("x.pre_pmc / e.eqv_conteudo, x.pre_pmc, p.pro_nome, a.apr_descricao");
    } else {
        // This form knows only pGrupo, so the other two parameters are set only when m_comPrecos
        // is true.
        sql << QStringLiteral("Where (e.eqv_codigo_eqg = :pGrupo) Order By p.pro_nome, a.apr_descricao");
    }
    return sql;
}

// What every equivalents window of one data module shares: its two statements, compiled once, and whether
// the database keeps equivalents at all, asked once. F6 makes the window anew each time; compiling three
// statements each time took longer than running them.
class Consultas : public QObject
{
public:
    explicit Consultas(TDM& dm)
        : QObject(&dm), grupo(dm.Conexao, dm.Transacao1, this), equivalentes(dm.Conexao, dm.Transacao1, this)
    {
        // consultas() finds the object by this name; if the two strings differed, each call would
        // make another one and compile its statements again.
        setObjectName(QStringLiteral("consultasEquivalentes"));
        grupo.setObjectName(QStringLiteral("qrGrupoEquivalente"));
        equivalentes.setObjectName(QStringLiteral("qrEquivalentes"));
    }

    Query grupo;
    Query equivalentes;
    // Whether the database of that name keeps equivalents: the data module may be connected to another since.
    QString banco;
    // Empty until the database has been asked; the answer holds only for the database named in
    // banco.
    std::optional<bool> temTabelas;
};

// Found as the data module's child, made with the first window: a data module made later (another database)
// gets its own.
Consultas& consultas()
{
    // The class has no Q_OBJECT, so the search goes by name alone, and the cast relies on no other
    // direct child of the data module bearing that name. DM must exist. A new object belongs to
    // the data module through its parent.
    auto* found = static_cast<Consultas*>(
        DM->findChild<QObject*>(QStringLiteral("consultasEquivalentes"), Qt::FindDirectChildrenOnly));
    return found ? *found : *new Consultas(*DM);
}

bool ehReferencia(const QString& tipo)
{
    // Only the start is compared, whatever the case, so "Referência" and "REFERENCIA" both count;
    // a blank type does not.
    return tipo.trimmed().startsWith(QStringLiteral("Refer"), Qt::CaseInsensitive);
}

} // namespace

// Builds the widgets and binds the shared queries, which needs a data module; the statements and
// the grid's columns wait for FormCreate.
TfrmEquivalentes::TfrmEquivalentes()
    : TChildForm(QStringLiteral("frmEquivalentes"), QSize(760, 320), /*centred*/ true), m_grupo(consultas().grupo),
      m_equivalentes(consultas().equivalentes)
{
    setWindowTitle(kTitulo);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_aviso = new QLabel(this);
    m_aviso->setObjectName(QStringLiteral("lblAviso"));
    m_aviso->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_aviso->hide();
    m_grade = new DBGrid(this);
    m_grade->setObjectName(QStringLiteral("DBGridEquivalentes"));
    m_fechar = new QToolButton(this);
    m_fechar->setObjectName(QStringLiteral("btnFechar"));
    m_fechar->setText(QStringLiteral("Fechar"));
    formataFechar(m_fechar);
    layout->addWidget(m_aviso);
    layout->addWidget(m_grade, 1);
    layout->addWidget(m_fechar, 0, Qt::AlignRight);
    // The filter sees Enter before the grid's own key handling does.
    m_grade->installEventFilter(this);
    connect(m_grade, &DBGrid::dblClicked, this, guarded(this, &TfrmEquivalentes::EscolheAtual));
    connect(m_fechar, &QToolButton::clicked, this, &TChildForm::closeChild);
}

TfrmEquivalentes::~TfrmEquivalentes()
{
    FormDestroy();
}

void TfrmEquivalentes::FormCreate()
{
    // A database made before the equivalents were kept has no table of them: it lists none.
    Consultas& c = consultas();
    // Asked again only when the connection has moved to another database since the last answer.
    if (!c.temTabelas || c.banco != DM->Conexao.databaseName()) {
        Query tabelas(DM->Conexao, DM->Transacao1);
        tabelas.setSql({QStringLiteral("Select Count(*) As n From rdb$relations"),
                        QStringLiteral("Where rdb$relation_name In ('EQUIVALENCIA', 'APRESENTACAO_EQUIVALENCIA')")});
        tabelas.prepare();
        tabelas.open();
        // Both tables are needed: with only one of them the count is 1 and the database is treated
        // as having no equivalents.
        c.temTabelas = tabelas.fieldInt(QStringLiteral("N")) == 2;
        c.banco = DM->Conexao.databaseName();
        tabelas.close();
    }
    if (!*c.temTabelas) {
        // The query is shared and may still hold a statement from an earlier window; the empty
        // text is what MostraEquivalentes tests.
        m_grupo.clearSql();
        return;
    }
    m_grupo.setSql({QStringLiteral("Select e.eqv_codigo_eqg, g.eqg_descricao From apresentacao_equivalencia e"),
                    QStringLiteral("Join equivalencia g On (g.eqg_codigo = e.eqv_codigo_eqg)"),
                    QStringLiteral("Where (e.eqv_codigo_apr = :pCodApresentacao)")});
    // Decided once for each window: the statement, the columns and the parameters set later must
    // all agree with it.
    m_comPrecos = DM->Precos.temPrecos();
    m_equivalentes.setSql(sqlEquivalentes(m_comPrecos));
    QList<QueryModel::Column> colunas = {{QStringLiteral("PRO_NOME"), QStringLiteral("Produto")},
                                         {QStringLiteral("LAB_NOME"), QStringLiteral("Laboratório")},
                                         {QStringLiteral("PTI_TIPO"), QStringLiteral("Tipo")},
                                         {QStringLiteral("APR_DESCRICAO"), QStringLiteral("Apresentação")}};
    // The widths add up to 730 here and to 705 with prices, within the 748 pixels that the
    // 760-pixel form leaves between its margins. There must be one width per column.
    QList<int> larguras = {150, 150, 90, 340};
    if (m_comPrecos) {
        m_equivalentes.setParamInt(QStringLiteral("pCodAliquota"), DM->Precos.codigoAliquota());
        colunas << QueryModel::Column{QStringLiteral("PMC"), DM->Precos.tituloPmc()}
                << QueryModel::Column{QStringLiteral("POR_UNIDADE"), QStringLiteral("Por unidade")};
        larguras = {120, 115, 80, 215, 90, 85};
    }
    m_grade->setQuery(m_equivalentes, colunas, larguras);
    Query& query = m_equivalentes;
    // setQuery makes a new model, so the formats and the cell callback can only be set after it.
    QueryModel* modelo = m_grade->queryModel();
    if (m_comPrecos) {
        // Positions 4 and 5 are the two price columns added above; the callback below also goes by
        // position, so a change in the column order must be carried into both. Column 5 has no
        // formatter because the callback writes its whole text.
        modelo->setColumnFormat(4, &ListaPrecos::formataReais, Qt::AlignRight);
        modelo->setColumnFormat(5, {}, Qt::AlignRight);
    }
    // The presentation asked about and the reference drug in bold; the price per unit with its unit.
    modelo->setCellData([this, &query](int row, int column, int role) -> QVariant {
        const auto campo = [&](const char* nome) {
            const int at = query.fieldIndex(QLatin1String(nome));
            return at < 0 ? QString() : query.text(row, at).trimmed();
        };
        // m_atual is read at each call, so the mark follows the presentation last asked about
        // without the callback being set again.
        const bool atual = campo("APR_CODIGO_DOSAVIA").toInt() == m_atual;
        if (role == Qt::DisplayRole && column == 0 && atual) {
            return QStringLiteral("► ") + campo("PRO_NOME");
        }
        if (role == Qt::DisplayRole && column == 2 && ehReferencia(campo("PTI_TIPO"))) {
            return campo("PTI_TIPO") + QStringLiteral(" ®");
        }
        if (role == Qt::DisplayRole && column == 5) {
            return precoPorUnidade(campo("POR_UNIDADE"), campo("EQV_UNIDADE"));
        }
        if (role == Qt::FontRole && (atual || (column == 2 && ehReferencia(campo("PTI_TIPO"))))) {
            QFont fonte = m_grade->font();
            fonte.setBold(true);
            return fonte;
        }
        if (role == Qt::ToolTipRole && column == 0 && atual) {
            return QStringLiteral("a apresentação consultada");
        }
        return QVariant();
    });
}

QString TfrmEquivalentes::aviso() const
{
    // A child counts as visible only while its window is shown too, so this is blank before then,
    // even if a text has been set.
    return m_aviso->isVisible() ? m_aviso->text() : QString();
}

void TfrmEquivalentes::MostraEquivalentes(qint32 apresentacao)
{
    m_atual = apresentacao;
    // The old rows go first, so the early returns below leave none of an earlier presentation
    // behind.
    m_equivalentes.close();
    const auto semEquivalentes = [this](const QString& texto) {
        setWindowTitle(kTitulo);
        m_aviso->setText(texto);
        m_aviso->show();
        m_grade->hide();
        // The grid has just been hidden and cannot hold the focus.
        m_fechar->setFocus(Qt::OtherFocusReason);
    };
    if (m_grupo.sql().isEmpty()) {
        semEquivalentes(QStringLiteral("Este banco de dados não tem equivalentes."));
        return;
    }
    m_grupo.close();
    m_grupo.setParamInt(QStringLiteral("pCodApresentacao"), apresentacao);
    m_grupo.prepare();
    m_grupo.open();
    if (m_grupo.isEmpty()) {
        m_grupo.close();
        semEquivalentes(QStringLiteral("Não foi possível ler a dosagem ou a forma desta apresentação: "
                                       "não há equivalentes."));
        return;
    }
    // The group's code and description are read before the close, which gives up the row they come
    // from.
    const qint32 grupo = m_grupo.fieldInt(QStringLiteral("EQV_CODIGO_EQG"));
    setWindowTitle(QStringLiteral("%1 - %2").arg(kTitulo, m_grupo.fieldText(QStringLiteral("EQG_DESCRICAO"))));
    m_grupo.close();
    m_equivalentes.setParamInt(QStringLiteral("pGrupo"), grupo);
    if (m_comPrecos) {
        m_equivalentes.setParamInt(QStringLiteral("pCodApresentacao"), apresentacao);
    }
    m_equivalentes.prepare();
    m_equivalentes.open();
    // Puts the current row on the presentation asked about, wherever the ordering placed it; the
    // grid follows the query.
    m_equivalentes.locateCode(QStringLiteral("APR_CODIGO_DOSAVIA"), apresentacao);
    // The group includes the presentation itself, so a single row means that it has no equivalent.
    // The grid stays on show below the notice.
    m_aviso->setVisible(m_equivalentes.fetchedRowCount() <= 1);
    m_aviso->setText(
        m_equivalentes.fetchedRowCount() <= 1
            ? QStringLiteral("Nenhuma outra apresentação tem os mesmos princípios ativos, dosagem e forma.")
            : QString());
    // An earlier call may have hidden the grid.
    m_grade->setVisible(true);
    m_grade->setFocus(Qt::OtherFocusReason);
}

void TfrmEquivalentes::EscolheAtual()
{
    // Without a products window there is nowhere to show the choice, and this window stays open.
    if (m_equivalentes.isEmpty() || !frmProdutos) {
        return;
    }
    const qint32 produto = m_equivalentes.fieldInt(QStringLiteral("APR_CODIGO_PRO"));
    const qint32 apresentacao = m_equivalentes.fieldInt(QStringLiteral("APR_CODIGO_DOSAVIA"));
    TfrmProdutos* produtos = frmProdutos;
    // The codes and the target are already in locals. Closing frees this window only later, from
    // the event loop, so the lines below still run. An error in MostraApresentacao skips
    // showChild, with this window already closing.
    closeChild();
    produtos->MostraApresentacao(produto, apresentacao);
    produtos->showChild();
}

bool TfrmEquivalentes::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grade && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Called from an event filter, so an error must not unwind into Qt's dispatch.
            // Returning true keeps the press from the grid, which therefore emits no keyPressed
            // and ignores the later release. Enter with Ctrl, Alt or Shift goes on to the grid.
            guarded(this, &TfrmEquivalentes::EscolheAtual)();
            return true;
        }
    }
    // The base class has a filter of its own, so whatever is not handled here must reach it.
    return TChildForm::eventFilter(watched, event);
}

void TfrmEquivalentes::keyPressEvent(QKeyEvent* event)
{
    // Qt passes a key that the focused child leaves unhandled up to its parent, which is how Esc
    // gets here from the grid.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeChild();
        return;
    }
    TChildForm::keyPressEvent(event);
}

void TfrmEquivalentes::FormDestroy()
{
    // The statements stay compiled for the next window; their rows go with this one.
    m_grupo.close();
    m_equivalentes.close();
    // Code that tests this pointer would otherwise reach a freed window.
    frmEquivalentes = nullptr;
}
