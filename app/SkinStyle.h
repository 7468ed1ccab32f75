#pragma once

#include <memory>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <vector>

class QTextLayout;
class TSkinData;

/// The program's style. Draws the controls that the skin styles (edit boxes, buttons and speed buttons, grids and their
/// titles, the menu bar and popup menus) in the skin's colours and borders, over the platform's style for the rest. It
/// changes no font and no size that a form sets: only what is painted, the margins inside edit boxes and grid titles,
/// and the grids' frame width, as the skin gives them. Without a skin it is the platform's style, but for text set at
/// the top of a label, which starts low enough for accents on capitals to show, the menu bar's items, side by side
/// and as tall as the bar, and the grids' selected rows, clearly stronger in the grid with the focus than in the
/// others.
class TSkinStyle : public QProxyStyle
{
    Q_OBJECT

public:
    /// A rectangle as the skin paints it: a background and a line on each side (top, right, bottom, left);
    /// an invalid colour paints nothing.
    struct Box
    {
        QColor background;
        QColor colors[4];
        int widths[4] = {0, 0, 0, 0};
        QMargins padding;
        /// The skin has a rule for it: otherwise the platform's style draws it.
        bool given = false;
        /// The skin sets its border (possibly to none).
        bool bordered = false;

        QMargins border() const { return {widths[3], widths[0], widths[1], widths[2]}; }
    };

    TSkinStyle(const TSkinData& skin, const QString& baseStyle);

    /// The skin's box for a selector; a selector with a state ("QLineEdit:focus") starts from the plain
    /// one and takes what the state adds.
    static Box box(const TSkinData& skin, const QString& selector, const QString& state = QString());
    /// A colour the skin gives, or an invalid colour.
    static QColor color(const TSkinData& skin, const QString& selector, const QString& property);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    /// Whether grid cells draw their one line of text from laid-out texts kept for reuse (the default)
    /// instead of laying each text out on every paint as the platform's style does; both draw the same pixels.
    void setKeptCellTexts(bool kept);
    qsizetype keptCellTextCount() const { return m_cellTexts.size(); }
    /// Cell texts laid out since the style was made: a kept one drawn again adds none.
    qsizetype cellTextLayouts() const { return m_cellLayouts; }

private:
    static void paint(QPainter* painter, const QRect& rect, const Box& box, bool withBackground = true);
    /// Draws `text` in a cell whose option has no text (the platform's style then lays nothing out).
    void drawCellText(QPainter* painter, const QString& text, const QStyleOptionViewItem& item,
                      const QWidget* widget) const;
    /// A cell's palette: the view's, with the skin's alternate rows and the selected row's colours, strong in the
    /// grid with the focus and paler in the others. Kept for the few palettes the grids have.
    const QPalette& cellPalette(const QPalette& view, bool focused) const;

    Box m_lineEdit, m_lineEditFocus;
    // A button's panel in its three states.
    struct ButtonBoxes
    {
        Box normal, hover, pressed;
        const Box& forState(const QStyleOption* option) const;
    };
    static ButtonBoxes buttonBoxes(const TSkinData& skin, const QString& selector);
    ButtonBoxes m_pushButton, m_toolButton;
    Box m_table, m_headerSection;
    Box m_menuBar, m_menuBarItemSelected, m_menu, m_menuItemSelected;
    QColor m_menuBarItemSelectedText, m_menuItemSelectedText;
    QColor m_tableAlternate, m_tableGrid, m_tableSelection, m_tableSelectionText;
    QColor m_tableFocusSelection, m_tableFocusSelectionText;
    bool m_keptCellTexts = true;
    struct KeptText
    {
        std::shared_ptr<QTextLayout> layout;
        QSize size; // of the whole text, which places it in the cell
    };
    // A text is laid out again only for another width or font. The font is known by its place among the fonts
    // seen, which is cheaper to hash and compare per cell than the font itself.
    struct CellText
    {
        QString text;
        int width;
        int font;
        bool operator==(const CellText& other) const
        {
            return width == other.width && font == other.font && text == other.text;
        }
        friend size_t qHash(const CellText& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.text, key.width, key.font);
        }
    };
    int cellFont(const QFont& font) const;
    static KeptText layOutCell(const QString& text, const QStyleOptionViewItem& item, int width);
    mutable QHash<CellText, KeptText> m_cellTexts, m_olderCellTexts;
    mutable std::vector<QFont> m_cellFonts;
    mutable qsizetype m_cellLayouts = 0;
    struct CellPalette
    {
        qint64 view;
        bool focused;
        QPalette skinned;
    };
    mutable std::vector<CellPalette> m_cellPalettes;
};
