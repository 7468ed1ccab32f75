// The skin style's kept cell texts: a cell is laid out again only when its text, its width or its font changes,
// and what it draws from a kept layout is what the platform's style draws.
#include "SkinData.h"
#include "SkinStyle.h"

#include <memory>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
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
    QTableView keptView, platformView;

    Grids()
    {
        platform.setKeptCellTexts(false);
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
        }
    }
    template <typename F> void onBoth(F change)
    {
        change(keptView);
        change(platformView);
    }
};

enum class Change { Nothing, Text, Width, CellFont, GridFont };

} // namespace

Q_DECLARE_METATYPE(Change)

class TestSkinCells : public QObject
{
    Q_OBJECT

private slots:
    void laidOutAgainOnlyWhenChanged_data();
    void laidOutAgainOnlyWhenChanged();
};

void TestSkinCells::laidOutAgainOnlyWhenChanged_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("laidOut"); // cells laid out again by the next paint

    QTest::newRow("nothing") << Change::Nothing << 0;
    QTest::newRow("one cell's text") << Change::Text << 1;
    QTest::newRow("a column's width") << Change::Width << kRows;
    QTest::newRow("one cell's font") << Change::CellFont << 1;
    QTest::newRow("the grid's font") << Change::GridFont << kRows * kColumns;
}

void TestSkinCells::laidOutAgainOnlyWhenChanged()
{
    QFETCH(Change, change);
    QFETCH(int, laidOut);

    Grids grids;
    grids.onBoth([](QTableView& view) { view.show(); });
    QVERIFY(QTest::qWaitForWindowExposed(&grids.keptView) && QTest::qWaitForWindowExposed(&grids.platformView));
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

QTEST_MAIN(TestSkinCells)
#include "TestSkinCells.moc"
