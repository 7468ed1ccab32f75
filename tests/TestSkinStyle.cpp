// The skin style: its kept cell texts, laid out again only when a cell's text, width or font changes and drawn as
// the platform's style draws them, and the buttons' panels in their states.
#include "SkinData.h"
#include "SkinStyle.h"

#include <memory>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRows = 4;
constexpr int kColumns = 2;

// Two alike grids over one model: one drawn from kept layouts, the other as the platform's style draws it.
struct Grids
{
    TSkinData skin;
    TSkinStyle kept{skin, QStringLiteral("Fusion")};
    TSkinStyle platform{skin, QStringLiteral("Fusion")};
    QStandardItemModel model{kRows, kColumns};
    // Side by side in one window, neither with the focus: both are drawn in one state of the window.
    QWidget window;
    QTableView keptView{&window}, platformView{&window};

    Grids()
    {
        platform.setKeptCellTexts(false);
        platformView.move(270, 0);
        window.resize(540, 200);
        for (int row = 0; row < kRows; ++row) {
            // The first column's texts are cut with an ellipsis at its first width.
            model.setItem(row, 0, new QStandardItem(QStringLiteral("Dipirona sódica %1 mg comprimidos").arg(row)));
            model.setItem(row, 1, new QStandardItem(QStringLiteral("Lab %1").arg(row)));
        }
        for (auto [view, style] : {std::pair{&keptView, &kept}, std::pair{&platformView, &platform}}) {
            view->setStyle(style);
            view->setModel(&model);
            view->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
            view->setWordWrap(false); // one line a cell, as the program's grids
            view->verticalHeader()->hide();
            view->setColumnWidth(0, 90);
            view->setColumnWidth(1, 120);
            view->resize(260, 200);
            view->selectRow(1); // its panel in the selection's colour
            view->setFocusPolicy(Qt::NoFocus);
        }
    }
    template <typename F> void onBoth(F change)
    {
        change(keptView);
        change(platformView);
    }
};

enum class Change { Nothing, Text, Width, CellFont, GridFont };

// Each state of each kind of button in a colour of its own, the border apart.
const char* const kButtons = R"(
QPushButton { background: #101010; border: 2px solid #202020; }
QPushButton:hover { background: #303030; border-color: #404040; }
QPushButton:pressed { background: #505050; }
QToolButton { background: #606060; border: 1px solid #707070; }
QToolButton:hover { background: #808080; }
QToolButton:pressed { background: #909090; border-color: #a0a0a0; }
)";

} // namespace

Q_DECLARE_METATYPE(Change)

class TestSkinStyle : public QObject
{
    Q_OBJECT

private slots:
    void laidOutAgainOnlyWhenChanged_data();
    void laidOutAgainOnlyWhenChanged();
    void buttonStates_data();
    void buttonStates();
};

void TestSkinStyle::laidOutAgainOnlyWhenChanged_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("laidOut"); // cells laid out again by the next paint

    QTest::newRow("nothing") << Change::Nothing << 0;
    QTest::newRow("one cell's text") << Change::Text << 1;
    QTest::newRow("a column's width") << Change::Width << kRows;
    QTest::newRow("one cell's font") << Change::CellFont << 1;
    QTest::newRow("the grid's font") << Change::GridFont << kRows * kColumns;
}

void TestSkinStyle::laidOutAgainOnlyWhenChanged()
{
    QFETCH(Change, change);
    QFETCH(int, laidOut);

    Grids grids;
    grids.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&grids.window));
    const QImage first = grids.keptView.viewport()->grab().toImage();
    QCOMPARE(grids.kept.cellTextLayouts(), kRows * kColumns);
    QCOMPARE(first, grids.platformView.viewport()->grab().toImage());

    switch (change) {
    case Change::Nothing:
        break;
    case Change::Text:
        grids.model.item(2, 1)->setText(QStringLiteral("Laboratório"));
        break;
    case Change::Width:
        grids.onBoth([](QTableView& view) { view.setColumnWidth(0, 150); });
        break;
    case Change::CellFont: {
        QFont bold = grids.keptView.font();
        bold.setBold(true);
        grids.model.item(1, 0)->setFont(bold);
        break;
    }
    case Change::GridFont:
        grids.onBoth([](QTableView& view) { view.setFont(QFont(QStringLiteral("DejaVu Sans"), 11)); });
        break;
    }
    const QImage after = grids.keptView.viewport()->grab().toImage();
    QCOMPARE(grids.kept.cellTextLayouts() - kRows * kColumns, laidOut);
    QCOMPARE(after, grids.platformView.viewport()->grab().toImage());
    if (change != Change::Nothing) {
        QVERIFY(after != first); // the change shows
    }
    QCOMPARE(grids.platform.cellTextLayouts(), 0);
}

void TestSkinStyle::buttonStates_data()
{
    QTest::addColumn<bool>("tool");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("border");
    QTest::addColumn<int>("borderWidth");

    const int enabled = QStyle::State_Enabled;
    const int hover = enabled | QStyle::State_MouseOver;
    QTest::newRow("push button") << false << enabled << "#101010"
                                 << "#202020" << 2;
    QTest::newRow("push button, mouse over") << false << hover << "#303030"
                                             << "#404040" << 2;
    QTest::newRow("push button, mouse over, disabled") << false << int(QStyle::State_MouseOver) << "#101010"
                                                       << "#202020" << 2;
    // A state takes what the plain button has where it says nothing: not what the mouse over it adds.
    QTest::newRow("push button, down") << false << (hover | QStyle::State_Sunken) << "#505050"
                                       << "#202020" << 2;
    QTest::newRow("push button, on") << false << (enabled | QStyle::State_On) << "#505050"
                                     << "#202020" << 2;
    QTest::newRow("tool button") << true << enabled << "#606060"
                                 << "#707070" << 1;
    QTest::newRow("tool button, mouse over") << true << hover << "#808080"
                                             << "#707070" << 1;
    QTest::newRow("tool button, down") << true << (hover | QStyle::State_Sunken) << "#909090"
                                       << "#a0a0a0" << 1;
}

void TestSkinStyle::buttonStates()
{
    QFETCH(bool, tool);
    QFETCH(int, state);
    QFETCH(QString, background);
    QFETCH(QString, border);
    QFETCH(int, borderWidth);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("botoes.skn")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kButtons);
    file.close();
    TSkinData skin;
    skin.setSkinFile(file.fileName());
    skin.setActive(true);
    const TSkinStyle style(skin, QStringLiteral("Fusion"));

    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOption option;
    option.rect = image.rect();
    option.state = QStyle::State(state);
    {
        QPainter painter(&image);
        style.drawPrimitive(tool ? QStyle::PE_PanelButtonTool : QStyle::PE_PanelButtonCommand, &option, &painter);
    }
    QCOMPARE(image.pixelColor(20, 10).name(), background);
    QCOMPARE(image.pixelColor(0, 10).name(), border);
    QCOMPARE(image.pixelColor(borderWidth - 1, 10).name(), border);
    QCOMPARE(image.pixelColor(borderWidth, 10).name(), background);
}

QTEST_MAIN(TestSkinStyle)
#include "TestSkinStyle.moc"
