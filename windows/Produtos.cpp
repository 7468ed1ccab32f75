#include "Produtos.h"

#include "BuscaProdutos.h"
#include "DataModule.h"
#include "DefaultErrorHandler.h"
#include "DoorIcon.h"
#include "Equivalentes.h"
#include "Patologias.h"
#include "ui_Produtos.h"
#include "UpperCaseValidator.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QSignalBlocker>

TfrmProdutos* frmProdutos = nullptr;

const QString TfrmProdutos::kSqlCabecalho = TDM::sqlProdutosCabecalho();
const QString TfrmProdutos::kSqlOrdem = TDM::sqlProdutosOrdem();
// Defined after its two parts: statics of one file are built in order.
const QString TfrmProdutos::kSqlTodos = kSqlCabecalho + kSqlOrdem;
const QString TfrmProdutos::kCaptionGeral = QStringLiteral("Produtos Zelquimo - Consulta Geral");
const QString TfrmProdutos::kCaptionBusca = QStringLiteral("Produtos Zelquimo - Busca ");

namespace {

// Reopens a query of the current product's details with that product's code, its rows replaced in one step.
void abrePorProduto(Query& query)
{
    query.setParamInt(QStringLiteral("pCodProduto"), DM->qrProdutos.fieldInt(QStringLiteral("PRO_CODIGO")));
    query.reopen();
}

void setFontColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The shortest bar code (GTIN-8) and the longest (GTIN-14).
constexpr int kMenorCodigo = 8;
constexpr int kMaiorCodigo = 14;

constexpr Qt::KeyboardModifiers kComandos = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A key that types into the search box from a grid: a letter of a name, or a digit as a scanner sends it.
bool digitaNoLocalizar(const QKeyEvent* key)
{
    if (key->modifiers() & kComandos) {
        return false;
    }
    const QString text = key->text();
    return text.size() == 1 && text.front().isLetterOrNumber();
}

bool semComandos(const QKeyEvent* key)
{
    return !(key->modifiers() & (kComandos | Qt::ShiftModifier));
}

} // namespace

TfrmProdutos::TfrmProdutos()
    : TChildForm(QStringLiteral("frmProdutos"), QSize(718, 472), /*centred*/ true),
      m_qrProva(new Query(DM->Conexao, DM->Transacao1, DM)), m_ui(std::make_unique<Ui::TfrmProdutos>())
{
    m_qrProva->setObjectName(QStringLiteral("qrProvaBusca"));
    m_ui->setupUi(this);
    setWindowTitle(kCaptionGeral);
    // The caption label takes the width of its text.
    m_ui->Label1->adjustSize();
    // The bottom panel keeps its designed height; the list takes the rest above the splitter.
    const int handle = m_ui->Splitter1->handleWidth();
    m_ui->Splitter1->setSizes({height() - m_ui->PanCabecalho->height() - handle - 210, 210});
    m_ui->Splitter1->setStretchFactor(0, 1);
    m_ui->Splitter1->setStretchFactor(1, 0);
    m_ui->LocProduto->setValidator(new UpperCaseValidator(m_ui->LocProduto));
    formataFechar(m_ui->SpeedButton2);

    m_ui->DBGrid1->setQuery(DM->qrProdutos,
                            {{QStringLiteral("PRO_NOME"), QStringLiteral("Produtos")},
                             {QStringLiteral("LAB_NOME"), QStringLiteral("Laboratórios")}},
                            {329, 365});
    m_ui->DBGrid1->setColumnsResizable(true);
    // The first block is on show at once; a search then seldom waits for the rest of the list.
    DM->qrProdutos.setBackgroundLoad(true);
    m_ui->DBGrid2->setQuery(DM->qrApresentacao, {{QStringLiteral("APR_DESCRICAO"), QStringLiteral("Apresentação")}},
                            {693});
    m_ui->DBGrid2->setTitleStyle(false, QGuiApplication::palette().color(QPalette::WindowText));
    m_ui->DBGrid2->setColumnsResizable(false);

    m_ui->DescProduto->setDataField(DM->qrDetalhesProd, QStringLiteral("PRODUTO"));
    m_ui->DBText2->setDataField(DM->qrDetalhesProd, QStringLiteral("LABORATORIO"));
    m_ui->DBText3->setDataField(DM->qrDetalhesProd, QStringLiteral("SUBGRUPOS"));
    m_ui->DBText4->setDataField(DM->qrDetalhesProd, QStringLiteral("SAL"));

    // Letters and digits typed in either grid go on to the search box, and Esc goes back there: a name or a
    // scan finds its product wherever the focus stands. Down goes from the box to the list.
    m_ui->DBGrid1->installEventFilter(this);
    m_ui->DBGrid2->installEventFilter(this);
    m_ui->LocProduto->installEventFilter(this);

    // Keys of their own for two buttons that had none: function keys after the main window's (F6 is left for
    // the equivalents).
    const auto atalho = [this](QAbstractButton* botao, Qt::Key key, void (TfrmProdutos::*handler)()) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, guarded(this, handler));
        botao->setToolTip(QStringLiteral("%1 (%2)").arg(botao->text(), action->shortcut().toString()));
    };
    atalho(m_ui->SpeedButton1, Qt::Key_F5, &TfrmProdutos::SpeedButton1Click);
    atalho(m_ui->SpeedButton3, Qt::Key_F7, &TfrmProdutos::SpeedButton3Click);
    // F6 from anywhere in the window, a scan's search box included; Enter or a double-click on a presentation.
    auto* equivalentes = new QAction(this);
    equivalentes->setObjectName(QStringLiteral("actEquivalentes"));
    equivalentes->setShortcut(QKeySequence(Qt::Key_F6));
    equivalentes->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(equivalentes);
    connect(equivalentes, &QAction::triggered, this, guarded(this, &TfrmProdutos::AbreEquivalentes));
    connect(m_ui->DBGrid2, &DBGrid::dblClicked, this, guarded(this, &TfrmProdutos::AbreEquivalentes));

    connect(m_ui->LocProduto, &QLineEdit::textChanged, this, guarded(this, &TfrmProdutos::LocProdutoChange));
    connect(m_ui->LocProduto, &QLineEdit::returnPressed, this, guarded(this, &TfrmProdutos::LocProdutoReturnPressed));
    connect(m_ui->DBGrid1, &DBGrid::cellClicked, this, guarded(this, &TfrmProdutos::DBGrid1CellClick));
    connect(m_ui->DBGrid1, &DBGrid::keyReleased, this, guarded(this, &TfrmProdutos::DBGrid1KeyUp));
    connect(m_ui->SpeedButton1, &QToolButton::clicked, this, guarded(this, &TfrmProdutos::SpeedButton1Click));
    connect(m_ui->SpeedButton2, &QToolButton::clicked, this, guarded(this, &TfrmProdutos::SpeedButton2Click));
    connect(m_ui->SpeedButton3, &QToolButton::clicked, this, guarded(this, &TfrmProdutos::SpeedButton3Click));
    connect(m_ui->btnPatologias, &QToolButton::clicked, this, guarded(this, &TfrmProdutos::btnPatologiasClick));
}

TfrmProdutos::~TfrmProdutos()
{
    FormDestroy();
}

QAbstractButton* TfrmProdutos::btnPatologias() const
{
    return m_ui->btnPatologias;
}

Query& TfrmProdutos::apresentacoes()
{
    return DM->Precos.temPrecos() ? DM->Precos.qrApresentacaoPreco : DM->qrApresentacao;
}

void TfrmProdutos::FormCreate()
{
    SqlProdutos = kSqlTodos;
    Query& tabelas = *m_qrProva;
    tabelas.setSql({QStringLiteral("Select Trim(rdb$relation_name) As nome From rdb$relations"),
                    QStringLiteral("Where rdb$relation_name In ('PRODUTO_PALAVRA', 'APRESENTACAO_REGISTRO')")});
    tabelas.open();
    for (int row = 0; tabelas.moveTo(row); ++row) {
        const QString nome = tabelas.fieldText(QStringLiteral("NOME"));
        m_temPalavras = m_temPalavras || nome == QLatin1String("PRODUTO_PALAVRA");
        m_temRegistros = m_temRegistros || nome == QLatin1String("APRESENTACAO_REGISTRO");
    }
    tabelas.close();
    MostraPrecos();
    AtualizaProdutos();
}

void TfrmProdutos::MostraPrecos()
{
    DM->Precos.carrega(DM->aliquotaPmc());
    if (!DM->Precos.temPrecos()) {
        return;
    }
    // The description narrows so that the grid keeps its designed width.
    DBGrid* grade = m_ui->DBGrid2;
    Query& query = DM->Precos.qrApresentacaoPreco;
    grade->setQuery(query,
                    {{QStringLiteral("APR_DESCRICAO"), QStringLiteral("Apresentação")},
                     {QStringLiteral("EAN"), QStringLiteral("EAN")},
                     {QStringLiteral("TARJA"), QStringLiteral("Tarja")},
                     {QStringLiteral("PMC"), DM->Precos.tituloPmc()}},
                    {240, 88, 200, 165});
    grade->queryModel()->setColumnFormat(3, &ListaPrecos::formataReais, Qt::AlignRight);
    grade->queryModel()->setTitleToolTip(3, DM->Precos.dicaPmc());
    // What the list's codes mean, in the clerk's words: the class, why a price is missing, the exemption's
    // mark, and a presentation not sold in grey.
    grade->queryModel()->setCellData([&query](int row, int column, int role) -> QVariant {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole) {
            return QVariant();
        }
        const auto campo = [&](const char* nome) {
            const int at = query.fieldIndex(QLatin1String(nome));
            return at < 0 ? QString() : query.text(row, at).trimmed();
        };
        // Asked of every cell on every paint: only what the role and the column need is read.
        if (role == Qt::ForegroundRole) {
            return campo("NAO_COMERC").isEmpty() ? QVariant() : QVariant(QColor(128, 128, 128));
        }
        if (role == Qt::DisplayRole && column != 2 && column != 3) {
            return QVariant();
        }
        const bool hospitalar = campo("HOSPITALAR") == QLatin1String("1");
        const bool isento = campo("ISENTO") == QLatin1String("1");
        QString dica;
        if (column == 2) {
            if (role == Qt::DisplayRole) {
                return ListaPrecos::textoTarja(campo("TARJA"), hospitalar);
            }
            if (ListaPrecos::tarja(campo("TARJA")).registro) {
                dica = QStringLiteral("informação do registro sanitário");
            }
        } else if (column == 3) {
            if (role == Qt::DisplayRole) {
                return ListaPrecos::textoPreco(campo("PMC"), isento, hospitalar, campo("PF"));
            }
            dica = ListaPrecos::dicaPreco(campo("PMC"), isento, hospitalar, campo("PF"));
        }
        const QString naoComercializado = campo("NAO_COMERC");
        if (!naoComercializado.isEmpty()) {
            dica += (dica.isEmpty() ? QString() : QStringLiteral("\n")) +
                    QStringLiteral("não comercializado em %1").arg(naoComercializado);
        }
        return dica.isEmpty() ? QVariant() : QVariant(dica);
    });
}

void TfrmProdutos::AtualizaProdutos()
{
    m_ui->DBGrid2->setPlaceholderText(QString());
    Query& produtos = DM->qrProdutos;
    produtos.close();
    // A reload that fails leaves no product: its details and presentations go with it.
    DM->qrDetalhesProd.close();
    apresentacoes().close();
    produtos.clearSql();
    produtos.addSql(SqlProdutos);
    if (!m_sqlBusca.isEmpty() && SqlProdutos == m_sqlBusca) {
        for (const auto& [nome, valor] : m_parametrosBusca) {
            produtos.setParamText(nome, valor);
        }
    }
    produtos.prepare();
    produtos.open();
    AtualizaDetalhes();
}

void TfrmProdutos::AtualizaDetalhes()
{
    m_ui->DBGrid2->setPlaceholderText(QString());
    try {
        abrePorProduto(DM->qrDetalhesProd);
    } catch (...) {
        apresentacoes().close(); // not the previous product's
        throw;
    }
    const bool variosSais = DM->qrDetalhesProd.fieldInt(QStringLiteral("QuantSal")) >= 2;
    setFontColor(m_ui->DescProduto,
                 variosSais ? QColor(Qt::red) : QGuiApplication::palette().color(QPalette::WindowText));
    abrePorProduto(apresentacoes());
}

void TfrmProdutos::LocProdutoChange()
{
    if (DM->qrProdutos.locate(QStringLiteral("pro_nome"), m_ui->LocProduto->text())) {
        AtualizaDetalhes();
    }
}

QString TfrmProdutos::codigoDigitado(const QString& text)
{
    const QString texto = text.trimmed();
    qsizetype inicio = texto.size();
    while (inicio > 0 && texto[inicio - 1].isDigit()) {
        --inicio;
    }
    const QString digitos = texto.mid(inicio);
    if (digitos.size() < kMenorCodigo) {
        return QString();
    }
    if (ListaPrecos::gtinValido(digitos)) {
        return digitos;
    }
    // Digits left unselected in the box before a scan: the code is the valid end of the run.
    if (digitos.size() > kMaiorCodigo) {
        for (const int tamanho : {13, 14}) {
            const QString fim = digitos.right(tamanho);
            if (ListaPrecos::gtinValido(fim)) {
                return fim;
            }
        }
    }
    return digitos;
}

void TfrmProdutos::LocProdutoReturnPressed()
{
    const QString texto = m_ui->LocProduto->text().trimmed();
    // A registration or GGREM code is no GTIN (no GTIN has 9 or 15 digits; 13 digits must fail its check). One
    // that nobody has is taken for a scan, as it was before: a misread bar code.
    const bool soDigitos = !texto.isEmpty() && std::all_of(texto.begin(), texto.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (soDigitos && m_temRegistros && !ListaPrecos::gtinValido(texto)) {
        const std::optional<BuscaProdutos> registro = BuscaProdutos::porRegistro(texto);
        if (registro && MostraBusca(*registro, texto)) {
            return;
        }
    }
    const QString codigo = codigoDigitado(m_ui->LocProduto->text());
    if (codigo.isEmpty()) {
        // Without the word index (a database made before it) the name was searched as it was typed: Enter
        // goes on to the list, as it does for an empty box or one of punctuation alone.
        const std::optional<BuscaProdutos> busca =
            m_temPalavras ? BuscaProdutos::porPalavras(texto) : std::optional<BuscaProdutos>();
        if (!busca) {
            m_ui->DBGrid1->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!MostraBusca(*busca, texto)) {
            showInformation(QStringLiteral("Nenhum produto encontrado para %1").arg(texto));
            VoltaAoLocalizar();
        }
        return;
    }
    {
        // The code alone stays in the box, selected: the next scan or name replaces it. It is no name to search.
        const QSignalBlocker semBusca(m_ui->LocProduto);
        m_ui->LocProduto->setText(codigo);
    }
    m_ui->LocProduto->selectAll();
    if (!ListaPrecos::gtinValido(codigo)) {
        MostraAviso(QStringLiteral("Código de barras inválido: %1").arg(codigo));
        return;
    }
    LocalizaCodigoBarras(codigo);
}

bool TfrmProdutos::MostraBusca(const BuscaProdutos& busca, const QString& texto)
{
    // The first product the search meets, in no order, says whether the list would have any.
    Query& q = *m_qrProva;
    q.setSql({busca.prova});
    for (const auto& [nome, valor] : busca.parametros) {
        q.setParamText(nome, valor);
    }
    q.open();
    const bool achou = !q.isEmpty();
    q.close();
    if (!achou) {
        return false;
    }
    setWindowTitle(kCaptionBusca + texto);
    m_sqlBusca = busca.sql;
    m_parametrosBusca = busca.parametros;
    SqlProdutos = busca.sql;
    AtualizaProdutos();
    m_ui->DBGrid1->setFocus(Qt::OtherFocusReason);
    return true;
}

void TfrmProdutos::LocalizaCodigoBarras(const QString& ean)
{
    const std::optional<ListaPrecos::Achado> achado = DM->Precos.localizaEan(ean);
    if (!achado) {
        MostraAviso(QStringLiteral("Código de barras não encontrado: %1").arg(ean));
        return;
    }
    const QString codigo = QStringLiteral("PRO_CODIGO");
    if (!DM->qrProdutos.locateCode(codigo, achado->produto)) {
        SpeedButton1Click();
        if (!DM->qrProdutos.locateCode(codigo, achado->produto)) {
            return; // the full list is on show, on its first product, with its details
        }
    }
    AtualizaDetalhes();
    apresentacoes().locateCode(QStringLiteral("APR_CODIGO_DOSAVIA"), achado->apresentacao);
}

void TfrmProdutos::AbreEquivalentes()
{
    Query& query = apresentacoes();
    if (query.isEmpty()) {
        return;
    }
    const qint32 apresentacao = query.fieldInt(QStringLiteral("APR_CODIGO_DOSAVIA"));
    if (!frmEquivalentes) {
        frmEquivalentes = TChildForm::create<TfrmEquivalentes>(subWindow()->mdiArea());
    }
    frmEquivalentes->MostraEquivalentes(apresentacao);
    frmEquivalentes->showChild();
    frmEquivalentes->setStateNormal();
}

void TfrmProdutos::MostraApresentacao(qint32 produto, qint32 apresentacao)
{
    const QString codigo = QStringLiteral("PRO_CODIGO");
    if (!DM->qrProdutos.locateCode(codigo, produto)) {
        SpeedButton1Click();
        if (!DM->qrProdutos.locateCode(codigo, produto)) {
            return;
        }
    }
    AtualizaDetalhes();
    apresentacoes().locateCode(QStringLiteral("APR_CODIGO_DOSAVIA"), apresentacao);
    m_ui->DBGrid2->setFocus(Qt::OtherFocusReason);
}

void TfrmProdutos::MostraAviso(const QString& aviso)
{
    DM->qrDetalhesProd.close();
    apresentacoes().close();
    setFontColor(m_ui->DescProduto, QGuiApplication::palette().color(QPalette::WindowText));
    // The label shows its field again when the details next open.
    m_ui->DescProduto->setText(aviso);
    m_ui->DBGrid2->setPlaceholderText(aviso);
}

void TfrmProdutos::VoltaAoLocalizar()
{
    m_ui->LocProduto->setFocus(Qt::OtherFocusReason);
    m_ui->LocProduto->selectAll();
}

bool TfrmProdutos::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return TChildForm::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_ui->DBGrid1 || watched == m_ui->DBGrid2) {
        if (digitaNoLocalizar(key)) {
            // The first key starts a new search; the rest follow it into the box, where the focus now is.
            VoltaAoLocalizar();
            QApplication::sendEvent(m_ui->LocProduto, key);
            return true;
        }
        if (key->key() == Qt::Key_Escape && semComandos(key)) {
            VoltaAoLocalizar();
            return true;
        }
        if (watched == m_ui->DBGrid2 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            semComandos(key)) {
            guarded(this, &TfrmProdutos::AbreEquivalentes)();
            return true;
        }
    } else if (watched == m_ui->LocProduto && key->key() == Qt::Key_Down && semComandos(key)) {
        m_ui->DBGrid1->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return TChildForm::eventFilter(watched, event);
}

void TfrmProdutos::DBGrid1CellClick()
{
    if (!DM->qrProdutos.isEmpty()) {
        AtualizaDetalhes();
    }
}

void TfrmProdutos::DBGrid1KeyUp()
{
    if (!DM->qrProdutos.isEmpty()) {
        AtualizaDetalhes();
    }
}

void TfrmProdutos::SpeedButton1Click()
{
    setWindowTitle(kCaptionGeral);
    SqlProdutos = kSqlTodos;
    AtualizaProdutos();
}

void TfrmProdutos::SpeedButton2Click()
{
    closeChild();
}

void TfrmProdutos::SpeedButton3Click()
{
    const QString semConsulta = QStringLiteral("Não há formulário de consultas aberto!");
    auto* consulta = qobject_cast<TChildForm*>(FormConsulta);
    if (!consulta) {
        showInformation(semConsulta);
        return;
    }
    try {
        consulta->setStateNormal();
        consulta->showChild();
    } catch (const std::exception&) {
        showInformation(semConsulta);
    }
}

void TfrmProdutos::btnPatologiasClick()
{
    // The button is shown only while the pathologies window exists.
    if (frmPatologias) {
        frmPatologias->MostraRelacionadas(CodPatologia, DescPatologia);
    }
}

void TfrmProdutos::FormClose()
{
    SqlProdutos.clear();
}

void TfrmProdutos::FormDestroy()
{
    frmProdutos = nullptr;
    delete m_qrProva;
    if (DM) {
        DM->qrProdutos.setBackgroundLoad(false);
    }
}
