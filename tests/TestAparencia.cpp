#include "Amostra.h"
#include "Aparencia.h"
#include "DatabaseError.h"
#include "DataModule.h"
#include "DBText.h"
#include "Inicio.h"
#include "MessageBoxWatcher.h"
#include "Paths.h"
#include "Principal.h"
#include "Produtos.h"
#include "SkinStyle.h"
#include "TestApp.h"
#include "TestDatabase.h"

#include <optional>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QtTest>

// The program's look on the sample data with the sample skin loaded, as it starts: every caption fits its
// control and every control has the font the forms give it.

namespace {

using Acao = void (TfrmPrincipal::*)();

struct Janela
{
    const char* name;
    Acao abre;
};

const Janela kJanelas[] = {
    {"frmProdutos", &TfrmPrincipal::Consul_ProdutosExecute},
    {"frmSimilares", &TfrmPrincipal::Consul_SimilaresExecute},
    {"frmPrincipioAtivo", &TfrmPrincipal::Consul_PrincipioAtivoExecute},
    {"frmClassTerapeutica", &TfrmPrincipal::Consul_ClassTeraExecute},
    {"frmLaboratorios", &TfrmPrincipal::Consul_LaboratoriosExecute},
    {"frmPatologias", &TfrmPrincipal::Consul_PatologiaExecute},
};

struct Fonte
{
    const char* window;
    const char* control; // "" for the form, "grid/titulo" for a grid's title row
    const char* family;  // the font actually drawn
    int points;
    bool bold;
};

// MS Sans Serif is drawn in Tahoma, Courier New in Liberation Mono.
const Fonte kFontes[] = {
    {"frmProdutos", "", "Tahoma", 8, false},
    {"frmProdutos", "Label1", "Tahoma", 8, false},
    {"frmProdutos", "LocProduto", "Tahoma", 8, false},
    {"frmProdutos", "btnPatologias", "Tahoma", 8, true},
    {"frmProdutos", "SpeedButton3", "Tahoma", 8, false},
    {"frmProdutos", "SpeedButton1", "Tahoma", 8, false},
    {"frmProdutos", "SpeedButton2", "Tahoma", 8, false},
    {"frmProdutos", "PanCabecalho", "Tahoma", 8, false},
    {"frmProdutos", "DBGrid1", "Tahoma", 8, false},
    {"frmProdutos", "DBGrid1/titulo", "Tahoma", 8, true},
    {"frmProdutos", "DescProduto", "Tahoma", 10, true},
    {"frmProdutos", "DBText2", "Tahoma", 10, true},
    {"frmProdutos", "Label4", "Liberation Mono", 10, false},
    {"frmProdutos", "DBText3", "Tahoma", 8, false},
    {"frmProdutos", "Label2", "Liberation Mono", 10, false},
    {"frmProdutos", "DBText4", "Tahoma", 8, false},
    {"frmProdutos", "DBGrid2", "Tahoma", 8, false},
    {"frmProdutos", "DBGrid2/titulo", "Tahoma", 8, false},
    {"frmSimilares", "", "Tahoma", 8, false},
    {"frmSimilares", "Label1", "Tahoma", 8, false},
    {"frmSimilares", "PanCabecalho", "Tahoma", 8, false},
    {"frmSimilares", "LocSimilar", "Tahoma", 8, false},
    {"frmSimilares", "SpeedButton2", "Tahoma", 8, false},
    {"frmSimilares", "grade", "Tahoma", 8, false},
    {"frmSimilares", "grade/titulo", "Tahoma", 8, true},
    {"frmPrincipioAtivo", "", "Tahoma", 8, false},
    {"frmPrincipioAtivo", "Label1", "Tahoma", 8, false},
    {"frmPrincipioAtivo", "PanCabecalho", "Tahoma", 8, false},
    {"frmPrincipioAtivo", "LocPrincipioAtivo", "Tahoma", 8, false},
    {"frmPrincipioAtivo", "SpeedButton2", "Tahoma", 8, false},
    {"frmPrincipioAtivo", "grdPrincipioAtivo", "Tahoma", 8, false},
    {"frmPrincipioAtivo", "grdPrincipioAtivo/titulo", "Tahoma", 8, true},
    {"frmLaboratorios", "", "Tahoma", 8, false},
    {"frmLaboratorios", "Label1", "Tahoma", 8, false},
    {"frmLaboratorios", "PanCabecalho", "Tahoma", 8, false},
    {"frmLaboratorios", "LocLab", "Tahoma", 8, false},
    {"frmLaboratorios", "grdLaboratorios", "Tahoma", 8, false},
    {"frmLaboratorios", "grdLaboratorios/titulo", "Tahoma", 8, true},
    {"frmClassTerapeutica", "", "Tahoma", 8, false},
    {"frmClassTerapeutica", "Label1", "Tahoma", 8, true},
    {"frmClassTerapeutica", "SpeedButton2", "Tahoma", 8, false},
    {"frmClassTerapeutica", "grdLaboratorios", "Tahoma", 8, false},
    {"frmClassTerapeutica", "Grade", "Tahoma", 8, false},
    {"frmClassTerapeutica", "Grade/titulo", "Tahoma", 8, true},
    {"frmPatologias", "", "Tahoma", 8, false},
    {"frmPatologias", "Label1", "Tahoma", 8, false},
    {"frmPatologias", "LocPat", "Tahoma", 8, false},
    {"frmPatologias", "SpeedButton1", "Tahoma", 8, false},
    {"frmPatologias", "grdPatologias", "Tahoma", 8, false},
    {"frmPatologias", "grdPatologias/titulo", "Tahoma", 8, true},
};

// Lighter pixels than this are background, borders and grid lines, not text.
constexpr int kClaro = 160;

/// The ink of a picture: how much darker than kClaro its pixels are, summed.
qint64 tinta(const QImage& image, const QRect& area = QRect())
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect rect = area.isNull() ? rgb.rect() : area & rgb.rect();
    qint64 ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ink += qMax(0, kClaro - qGray(line[x]));
        }
    }
    return ink;
}

/// While it lives, the look of another skin's text (empty: no skin); a null text keeps the sample skin.
class OutraSkin
{
public:
    explicit OutraSkin(const QString& text) : m_on(!text.isNull())
    {
        if (!m_on) {
            return;
        }
        if (!text.isEmpty()) {
            QFile file(m_dir.filePath(QStringLiteral("outra.skn")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
            file.close();
            m_skin.setSkinFile(file.fileName());
            m_skin.setActive(true);
            QCOMPARE(m_skin.styleSheet(), text);
        }
        Aparencia::aplicaSkin(m_skin);
    }
    ~OutraSkin()
    {
        if (m_on) {
            Aparencia::aplicaSkin(frmPrincipal->Skin);
        }
    }
    OutraSkin(const OutraSkin&) = delete;
    OutraSkin& operator=(const OutraSkin&) = delete;

private:
    QTemporaryDir m_dir;
    TSkinData m_skin;
    bool m_on;
};

/// The colour that most pixels of an area of a picture have.
QRgb corDominante(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb most = 0;
    int count = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > count) {
            most = it.key();
            count = it.value();
        }
    }
    return most;
}

/// The rows of an area of a picture that carry ink: first and last, or (-1, -1).
std::pair<int, int> linhasComTinta(const QImage& image, const QRect& area)
{
    std::pair<int, int> rows(-1, -1);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (tinta(image, QRect(area.left(), y, area.width(), 1)) > 0) {
            rows.second = y;
            if (rows.first < 0) {
                rows.first = y;
            }
        }
    }
    return rows;
}

/// Opens the window with its action, as its key or the hidden action does, and returns it.
QWidget* abre(const QString& name)
{
    for (const Janela& janela : kJanelas) {
        if (name == QLatin1String(janela.name)) {
            (frmPrincipal->*janela.abre)();
        }
    }
    TestApp::processPostedEvents();
    for (QMdiSubWindow* window : frmPrincipal->mdiArea->subWindowList()) {
        if (window->widget() && window->widget()->objectName() == name) {
            return window->widget();
        }
    }
    return nullptr;
}

/// A control of a window by name; "grid/titulo" is the title row of a grid.
QWidget* controle(QWidget* window, const QString& path)
{
    if (path.isEmpty()) {
        return window;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    auto* widget = window->findChild<QWidget*>(parts.first());
    if (widget && parts.size() > 1) {
        auto* grid = qobject_cast<QTableView*>(widget);
        return grid ? grid->horizontalHeader() : nullptr;
    }
    return widget;
}

/// Where a caption does not fit: what the user would miss, or "" when all of it shows.
QString naoCabe(const QWidget* widget, const QString& text, int needed, int available, int height, int room)
{
    if (needed <= available && height <= room) {
        return QString();
    }
    return QStringLiteral("%1 \"%2\": needs %3 x %4 pixels, has %5 x %6 (font %7)")
        .arg(widget->objectName(), text)
        .arg(needed)
        .arg(height)
        .arg(available)
        .arg(room)
        .arg(widget->font().toString());
}

} // namespace

class TestAparencia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void skinLoaded();
    void designedFonts_data();
    void designedFonts();
    void boldDrawnBold_data();
    void boldDrawnBold();
    void accentsOfClippedNames_data();
    void accentsOfClippedNames();
    void selectionShowsFocus_data();
    void selectionShowsFocus();
    void menuBarItems_data();
    void menuBarItems();
    void captionsFit_data();
    void captionsFit();
    void skinValues_data();
    void skinValues();
    void skinErrorShowsThePathAsWritten_data();
    void skinErrorShowsThePathAsWritten();
    void toolkitTextsInPortuguese();
    void gridCellsDrawnAlike();

private:
    QTemporaryDir m_exeDir;
    QTemporaryDir m_dataDir;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    QStringList m_errors;
    std::optional<Inicio> m_inicio;
};

void TestAparencia::initTestCase()
{
    QVERIFY(m_exeDir.isValid() && m_dataDir.isValid());
    try {
        Amostra::build(m_dataDir.path(), Amostra::kProducts, false);
    } catch (const DatabaseError& e) {
        QFAIL(qPrintable(e.message()));
    }
    TestDatabase::writeConfig(m_exeDir.path(), m_dataDir.path());

    // As the program starts; an error box at the start would not hold the test up.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_inicio.emplace(*qApp);
    connect(DM, &TDM::errorRaised, this, [this](const QString& message) { m_errors << message; });
    QVERIFY(m_inicio->abreBanco(m_exeDir.path()));
    m_inicio->mostra();
    QVERIFY(QTest::qWaitForWindowActive(frmPrincipal));
    QTRY_VERIFY(frmProdutos);
}

void TestAparencia::cleanupTestCase()
{
    m_boxes.reset();
    m_inicio.reset();
}

void TestAparencia::skinLoaded()
{
    QVERIFY(m_errors.isEmpty());
    QVERIFY(frmPrincipal->Skin.active());
    QVERIFY(frmPrincipal->Skin.styleSheet().contains(QLatin1String("QTableView")));
    // The skin is drawn by the program's style, not handed to Qt as a style sheet, which would take
    // every control's font.
    QVERIFY(qApp->styleSheet().isEmpty());
}

void TestAparencia::designedFonts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("family"); // the font actually drawn
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("pixelSize"); // character height at 96 pixels per inch
    QTest::addColumn<bool>("bold");

    for (const Fonte& fonte : kFontes) {
        QTest::addRow("%s %s", fonte.window, *fonte.control ? fonte.control : "form")
            << QString::fromLatin1(fonte.window) << QString::fromLatin1(fonte.control)
            << QString::fromLatin1(fonte.family) << fonte.points << (fonte.points == 8 ? 11 : 13) << fonte.bold;
    }
}

void TestAparencia::designedFonts()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    QWidget* form = abre(window);
    QVERIFY(form);
    const QWidget* widget = controle(form, control);
    QVERIFY2(widget, qPrintable(control));
    const QFont font = widget->font();
    const QFontInfo drawn(font);
    QCOMPARE(drawn.family(), family);
    QCOMPARE(qRound(font.pointSizeF()), pointSize);
    QCOMPARE(drawn.pixelSize(), pixelSize);
    QCOMPARE(drawn.bold(), bold);
}

void TestAparencia::boldDrawnBold_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");

    for (const Fonte& fonte : kFontes) {
        if (fonte.bold) {
            QTest::addRow("%s %s", fonte.window, fonte.control)
                << QString::fromLatin1(fonte.window) << QString::fromLatin1(fonte.control);
        }
    }
}

// A bold caption or title, as the window draws it, carries clearly more ink than the same text at normal weight.
void TestAparencia::boldDrawnBold()
{
    QFETCH(QString, window);
    QFETCH(QString, control);

    QWidget* form = abre(window);
    QVERIFY(form);
    QWidget* widget = controle(form, control);
    QVERIFY2(widget, qPrintable(control));
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        QVERIFY2(!label->text().isEmpty(), "no text to draw");
    }
    const QFont designed = widget->font();
    QVERIFY(designed.bold());
    const qint64 bold = tinta(widget->grab().toImage());
    QFont regular = designed;
    regular.setBold(false);
    widget->setFont(regular);
    const qint64 normal = tinta(widget->grab().toImage());
    widget->setFont(designed);
    QVERIFY(normal > 0);
    QVERIFY2(
        bold * 100 >= normal * 120,
        qPrintable(QStringLiteral("bold ink %1, normal ink %2 (%3 %)").arg(bold).arg(normal).arg(bold * 100 / normal)));
}

void TestAparencia::accentsOfClippedNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("accented");
    QTest::addColumn<QString>("plain");

    QTest::newRow("laboratory") << "DBText2"
                                << "GENÉRICOS TUPÃ FARMACÊUTICA LTDA"
                                << "GENERICOS TUPA FARMACEUTICA LTDA";
    QTest::newRow("product") << "DescProduto"
                             << "ÁCIDO ÚNICO CÔMODO ÉTER ÍNDIGO ÓLEO ÂMBAR ÃO ÁCIDO ÚNICO CÔMODO"
                             << "ACIDO UNICO COMODO ETER INDIGO OLEO AMBAR AO ACIDO UNICO COMODO";
}

// A name wider than its label in the details strip keeps the accents of its capitals: over the part that shows,
// the top rows of the glyphs carry the ink of the accents that the unaccented name lacks, and the label draws
// that part as it draws it when the whole name fits.
void TestAparencia::accentsOfClippedNames()
{
    QFETCH(QString, control);
    QFETCH(QString, accented);
    QFETCH(QString, plain);

    QWidget* produtos = abre(QStringLiteral("frmProdutos"));
    QVERIFY(produtos);
    auto* label = produtos->findChild<QLabel*>(control);
    QVERIFY(label);
    const QString shown = label->text();
    const QSize size = label->size();
    QVERIFY2(label->fontMetrics().horizontalAdvance(accented) > size.width(), "the name fits");

    const auto draw = [&](const QString& text, int width) {
        label->setText(text);
        label->resize(width, size.height());
        return label->grab().toImage();
    };
    const QImage plainImage = draw(plain, size.width());
    const QImage accentedImage = draw(accented, size.width());
    const QImage whole = draw(accented, label->fontMetrics().horizontalAdvance(accented) + 10);
    label->setText(shown);
    label->resize(size);

    // The rows above the unaccented capitals.
    int capitals = 0;
    while (capitals < plainImage.height() && tinta(plainImage, QRect(0, capitals, size.width(), 1)) == 0) {
        ++capitals;
    }
    QVERIFY2(capitals < plainImage.height(), "no text drawn");
    const QRect above(0, 0, size.width(), capitals);
    QVERIFY2(tinta(accentedImage, above) > 0, qPrintable(QStringLiteral("no accent above row %1").arg(capitals)));
    QCOMPARE(accentedImage.copy(QRect(QPoint(0, 0), size)), whole.copy(QRect(QPoint(0, 0), size)));
}

void TestAparencia::selectionShowsFocus_data()
{
    QTest::addColumn<QString>("skin"); // null: the sample skin

    QTest::newRow("skin") << QString();
    QTest::newRow("no skin") << QStringLiteral("");
    // The sample skin's colours, but none for the grid with the focus.
    QTest::newRow("skin without a colour for the focus")
        << QStringLiteral("QTableView { background: #ffffff; selection-background-color: #c9d5e2; "
                          "selection-color: #1a1a1a; }");
}

// The selected row of the grid with the focus stands out from the grid's background clearly more (twice as much
// in grey level) than the selected row of a grid without the focus, which still shows.
void TestAparencia::selectionShowsFocus()
{
    QFETCH(QString, skin);
    const OutraSkin look(skin);
    QWidget* produtos = abre(QStringLiteral("frmProdutos"));
    QVERIFY(produtos);
    auto* grid = produtos->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* search = produtos->findChild<QLineEdit*>(QStringLiteral("LocProduto"));
    QVERIFY(grid && search && grid->model()->rowCount() > 1 && grid->currentIndex().isValid());
    // An earlier case's box may have kept the activation (Qt's offscreen platform does not hand it back).
    frmPrincipal->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmPrincipal));

    const int row = grid->currentIndex().row();
    const int other = row == 0 ? 1 : row - 1;
    const auto strength = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        const auto rowRect = [&](int r) { return grid->visualRect(grid->model()->index(r, 0)).adjusted(1, 1, -1, -1); };
        const QRgb selected = corDominante(image, rowRect(row));
        const QRgb plain = corDominante(image, rowRect(other));
        return qAbs(qGray(plain) - qGray(selected));
    };
    grid->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(grid->hasFocus());
    const int focused = strength();
    search->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(search->hasFocus());
    const int unfocused = strength();
    QVERIFY2(unfocused > 0, "the selected row does not show without the focus");
    QVERIFY2(focused >= 2 * unfocused,
             qPrintable(QStringLiteral("with the focus %1, without %2 grey levels").arg(focused).arg(unfocused)));
}

void TestAparencia::menuBarItems_data()
{
    QTest::addColumn<bool>("skinned");
    QTest::newRow("skin") << true;
    QTest::newRow("no skin") << false;
}

// The menu bar's items stand side by side, without space between them, and the text of each stands in the middle
// of the 24-pixel bar: as many empty rows above its capital first letter as below it.
void TestAparencia::menuBarItems()
{
    QFETCH(bool, skinned);
    const OutraSkin look(skinned ? QString() : QStringLiteral(""));
    QMenuBar* bar = frmPrincipal->ActionBarMenu;
    QCOMPARE(bar->height(), 24);
    const QImage image = bar->grab().toImage();
    const QList<QAction*> actions = bar->actions();
    for (qsizetype i = 1; i < actions.size(); ++i) {
        QCOMPARE(bar->actionGeometry(actions[i]).left(), bar->actionGeometry(actions[i - 1]).right() + 1);
    }
    for (QAction* action : actions) {
        const QRect item = bar->actionGeometry(action);
        // The first letter, F or A, has neither accent nor descender.
        const QFontMetrics metrics = bar->fontMetrics();
        const QString text = action->text();
        const int left = item.left() + (item.width() - metrics.horizontalAdvance(text)) / 2;
        const auto [top, bottom] =
            linhasComTinta(image, QRect(left, 0, metrics.horizontalAdvance(text.front()), bar->height()));
        QVERIFY2(top >= 0, qPrintable(text));
        const int above = top;
        const int below = bar->height() - 1 - bottom;
        QVERIFY2(qAbs(above - below) <= 2,
                 qPrintable(QStringLiteral("%1: %2 rows above, %3 below").arg(text).arg(above).arg(below)));
    }
}

void TestAparencia::captionsFit_data()
{
    QTest::addColumn<QString>("window");
    for (const Janela& janela : kJanelas) {
        QTest::newRow(janela.name) << QString::fromLatin1(janela.name);
    }
}

void TestAparencia::captionsFit()
{
    QFETCH(QString, window);

    QWidget* form = abre(window);
    QVERIFY(form);
    QStringList cut;
    int captions = 0;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        // A data-bound label shows what the database holds, clipped as the design's does.
        if (qobject_cast<const DBText*>(label) || label->text().isEmpty()) {
            continue;
        }
        ++captions;
        const QFontMetrics metrics = label->fontMetrics();
        const QRect room = label->contentsRect();
        // The glyphs themselves, accents included, inside the label.
        const QRect glyphs = metrics.boundingRect(label->text());
        const int above = qMax(0, -glyphs.top() - metrics.ascent());
        cut << naoCabe(label, label->text(), metrics.horizontalAdvance(label->text()), room.width(),
                       metrics.height() + above, room.height());
    }
    for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty()) {
            continue;
        }
        ++captions;
        // The caption, and the picture beside it, inside the button's frame.
        const QFontMetrics metrics = button->fontMetrics();
        QStyleOption option;
        option.initFrom(button);
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        const int picture = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        cut << naoCabe(button, button->text(), metrics.horizontalAdvance(button->text()) + picture,
                       button->width() - 2 * frame, metrics.height(), button->height() - 2 * frame);
    }
    cut.removeAll(QString());
    QVERIFY2(captions > 0, qPrintable(window));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("\n"))));
}

void TestAparencia::skinValues_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain colour") << "QTableView"
                                  << "gridline-color"
                                  << "#d3d6da";
    QTest::newRow("background gives its colour") << "QLineEdit"
                                                 << "background-color"
                                                 << "#ffffff";
    QTest::newRow("border gives each side") << "QLineEdit"
                                            << "border-left-color"
                                            << "#b3b6ba";
    QTest::newRow("border width") << "QLineEdit"
                                  << "border-bottom-width"
                                  << "1px";
    QTest::newRow("a state's border colour") << "QLineEdit:focus"
                                             << "border-top-color"
                                             << "#7f95ab";
    QTest::newRow("one rule, two selectors") << "QToolButton:hover"
                                             << "border-right-color"
                                             << "#b3b6ba";
    QTest::newRow("a side after none") << "QHeaderView::section"
                                       << "border-right-style"
                                       << "solid";
    QTest::newRow("none stays on the other sides") << "QHeaderView::section"
                                                   << "border-top-style"
                                                   << "none";
    QTest::newRow("said nothing") << "QHeaderView::section"
                                  << "color"
                                  << "";
    QTest::newRow("comments are not rules") << "Zelquimo skin: sober neutral greys."
                                            << "background"
                                            << "";
}

void TestAparencia::skinValues()
{
    QFETCH(QString, selector);
    QFETCH(QString, property);
    QFETCH(QString, value);

    QCOMPARE(frmPrincipal->Skin.value(selector, property), value);
}

void TestAparencia::skinErrorShowsThePathAsWritten_data()
{
    QTest::addColumn<QString>("folder"); // %1: a temporary folder, written with slashes
    QTest::addColumn<QString>("shown");

    QTest::newRow("slashes") << "%1"
                             << "%1/mxskin49.skn";
    QTest::newRow("slash at the end") << "%1/"
                                      << "%1/mxskin49.skn";
}

void TestAparencia::skinErrorShowsThePathAsWritten()
{
    QFETCH(QString, folder);
    QFETCH(QString, shown);

    // A folder in the skin file's place cannot be read, even by root.
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkdir(skinFileName()));
    TSkinData skin;
    skin.setSkinFile(folder.arg(data.path()) + QStringLiteral("\\mxskin49.skn"));
    QString message;
    try {
        skin.setActive(true);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, QStringLiteral("Não foi possível ler o arquivo de skin. \"%1\" é uma pasta, não um arquivo.")
                          .arg(shown.arg(data.path())));
    QVERIFY(!skin.active());
}

// What the toolkit itself writes (a search box's context menu) is in Brazilian Portuguese.
void TestAparencia::toolkitTextsInPortuguese()
{
    QLineEdit search;
    std::unique_ptr<QMenu> menu(search.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        }
    }
    QCOMPARE(texts, (QStringList{"Desfazer", "Refazer", "Recortar", "Copiar", "Colar", "Excluir", "Selecionar tudo"}));
}

// Cells drawn from kept text layouts look exactly as the platform's style draws them: selected and plain rows,
// the focus frame, names cut with an ellipsis, both grids of the products window.
void TestAparencia::gridCellsDrawnAlike()
{
    auto* style = qobject_cast<TSkinStyle*>(QApplication::style());
    QVERIFY(style);
    QWidget* produtos = abre(QStringLiteral("frmProdutos"));
    QVERIFY(produtos);
    auto* grid = produtos->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* presentations = produtos->findChild<QTableView*>(QStringLiteral("DBGrid2"));
    QVERIFY(grid && presentations && grid->model()->rowCount() > 3 && presentations->model()->rowCount() > 0);
    grid->setFocus(Qt::TabFocusReason); // the current cell gets its focus frame
    const int width = grid->columnWidth(0);
    for (const int columnWidth : {width, 70}) {
        grid->setColumnWidth(0, columnWidth);
        auto draw = [&](bool kept) {
            style->setKeptCellTexts(kept);
            return std::make_pair(grid->viewport()->grab().toImage(), presentations->viewport()->grab().toImage());
        };
        const auto eachTime = draw(false);
        QCOMPARE(style->keptCellTextCount(), 0);
        const auto kept = draw(true);
        QVERIFY(style->keptCellTextCount() > 0);
        QCOMPARE(kept.first, eachTime.first);
        QCOMPARE(kept.second, eachTime.second);
    }
    grid->setColumnWidth(0, width);
}

QTEST_MAIN(TestAparencia)
#include "TestAparencia.moc"
