#include "SkinStyle.h"

#include "SkinData.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <QTextLayout>
#include <utility>

namespace {

const char* const kSides[4] = {"top", "right", "bottom", "left"};

int pixels(const QString& length)
{
    QString number = length.trimmed();
    if (number.endsWith(QLatin1String("px"))) {
        number.chop(2);
    }
    bool ok = false;
    const int value = qRound(number.toDouble(&ok));
    return ok ? value : 0;
}

bool hasState(const QStyleOption* option, QStyle::State state)
{
    return option && (option->state & state);
}

void setAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    if (color.isValid()) {
        palette.setColor(QPalette::All, role, color);
    }
}

// A grid cell of one plain line of text, left to right, cut at the right, as every cell of the program's grids.
bool plainCell(const QStyleOptionViewItem& item)
{
    using F = QStyleOptionViewItem::ViewItemFeature;
    return !(item.features & (F::WrapText | F::HasCheckIndicator | F::HasDecoration)) &&
           !(item.state & QStyle::State_Editing) && item.direction == Qt::LeftToRight &&
           item.textElideMode == Qt::ElideRight && !item.text.isEmpty() && !item.text.contains(QLatin1Char('\n'));
}

// How much of the first colour stays in a mix of two.
QColor mix(const QColor& first, const QColor& second, qreal share)
{
    const auto part = [share](int a, int b) { return qRound(a * share + b * (1 - share)); };
    return QColor(part(first.red(), second.red()), part(first.green(), second.green()),
                  part(first.blue(), second.blue()));
}

// The selected row of a grid without the focus, without a skin: this much of the platform's selection colour
// over the grid's background. With a skin and no colour of its own for the grid with the focus, that grid's
// selected row is the skin's selection colour with this much of it kept, the rest its text colour.
constexpr qreal kUnfocusedTint = 0.35;
constexpr qreal kFocusedDepth = 0.6;

// Laid-out cell texts kept at most; the grids show a few dozen cells at a time.
constexpr qsizetype kKeptCellTexts = 1024;
constexpr size_t kKeptCellPalettes = 8;
// Fonts the kept texts are drawn in: the grids' own, bold and plain.
constexpr size_t kKeptCellFonts = 16;

} // namespace

TSkinStyle::TSkinStyle(const TSkinData& skin, const QString& baseStyle)
    : QProxyStyle(QStyleFactory::create(baseStyle)), m_lineEdit(box(skin, QStringLiteral("QLineEdit"))),
      m_lineEditFocus(box(skin, QStringLiteral("QLineEdit"), QStringLiteral("focus"))),
      m_pushButton(buttonBoxes(skin, QStringLiteral("QPushButton"))),
      m_toolButton(buttonBoxes(skin, QStringLiteral("QToolButton"))), m_table(box(skin, QStringLiteral("QTableView"))),
      m_headerSection(box(skin, QStringLiteral("QHeaderView::section"))),
      m_menuBar(box(skin, QStringLiteral("QMenuBar"))),
      m_menuBarItemSelected(box(skin, QStringLiteral("QMenuBar::item"), QStringLiteral("selected"))),
      m_menu(box(skin, QStringLiteral("QMenu"))),
      m_menuItemSelected(box(skin, QStringLiteral("QMenu::item"), QStringLiteral("selected"))),
      m_menuBarItemSelectedText(color(skin, QStringLiteral("QMenuBar::item:selected"), QStringLiteral("color"))),
      m_menuItemSelectedText(color(skin, QStringLiteral("QMenu::item:selected"), QStringLiteral("color"))),
      m_tableAlternate(color(skin, QStringLiteral("QTableView"), QStringLiteral("alternate-background-color"))),
      m_tableGrid(color(skin, QStringLiteral("QTableView"), QStringLiteral("gridline-color"))),
      m_tableSelection(color(skin, QStringLiteral("QTableView"), QStringLiteral("selection-background-color"))),
      m_tableSelectionText(color(skin, QStringLiteral("QTableView"), QStringLiteral("selection-color"))),
      m_tableFocusSelection(
          color(skin, QStringLiteral("QTableView:focus"), QStringLiteral("selection-background-color"))),
      m_tableFocusSelectionText(color(skin, QStringLiteral("QTableView:focus"), QStringLiteral("selection-color")))
{
    // The grid with the focus shows its selected row stronger than the others do theirs: in the skin's colour
    // for it, or else in the skin's selection colour deepened towards its text colour.
    if (m_tableSelection.isValid() && !m_tableFocusSelection.isValid()) {
        m_tableFocusSelection =
            mix(m_tableSelection, m_tableSelectionText.isValid() ? m_tableSelectionText : Qt::black, kFocusedDepth);
    }
    if (!m_tableFocusSelectionText.isValid()) {
        m_tableFocusSelectionText = m_tableSelectionText;
    }
    if (baseStyle.isEmpty() || !this->baseStyle()) {
        setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
}

TSkinStyle::Box TSkinStyle::box(const TSkinData& skin, const QString& selector, const QString& state)
{
    const QString withState = state.isEmpty() ? QString() : selector + QLatin1Char(':') + state;
    Box result;
    const auto value = [&](const QString& property) {
        QString given = withState.isEmpty() ? QString() : skin.value(withState, property);
        if (given.isEmpty()) {
            given = skin.value(selector, property);
        }
        result.given = result.given || !given.isEmpty();
        return given;
    };
    result.background = QColor(value(QStringLiteral("background-color")));
    for (int side = 0; side < 4; ++side) {
        const QString prefix = QStringLiteral("border-%1-").arg(QLatin1String(kSides[side]));
        const QString style = value(prefix + QStringLiteral("style"));
        result.bordered = result.bordered || !style.isEmpty();
        if (style.isEmpty() || style == QLatin1String("none") || style == QLatin1String("hidden")) {
            continue;
        }
        const QString width = value(prefix + QStringLiteral("width"));
        result.widths[side] = width.isEmpty() ? 1 : pixels(width);
        result.colors[side] = QColor(value(prefix + QStringLiteral("color")));
    }
    const QStringList padding = value(QStringLiteral("padding")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!padding.isEmpty()) {
        // One to four lengths, as for the border: top, right, bottom, left.
        const int top = pixels(padding[0]);
        const int right = padding.size() > 1 ? pixels(padding[1]) : top;
        const int bottom = padding.size() > 2 ? pixels(padding[2]) : top;
        const int left = padding.size() > 3 ? pixels(padding[3]) : right;
        result.padding = QMargins(left, top, right, bottom);
    }
    return result;
}

TSkinStyle::ButtonBoxes TSkinStyle::buttonBoxes(const TSkinData& skin, const QString& selector)
{
    return {box(skin, selector), box(skin, selector, QStringLiteral("hover")),
            box(skin, selector, QStringLiteral("pressed"))};
}

const TSkinStyle::Box& TSkinStyle::ButtonBoxes::forState(const QStyleOption* option) const
{
    if (hasState(option, State_Sunken) || hasState(option, State_On)) {
        return pressed;
    }
    if (hasState(option, State_MouseOver) && hasState(option, State_Enabled)) {
        return hover;
    }
    return normal;
}

QColor TSkinStyle::color(const TSkinData& skin, const QString& selector, const QString& property)
{
    return QColor(skin.value(selector, property));
}

void TSkinStyle::paint(QPainter* painter, const QRect& rect, const Box& box, bool withBackground)
{
    if (withBackground && box.background.isValid()) {
        painter->fillRect(rect, box.background);
    }
    const int* w = box.widths;
    if (w[0] > 0 && box.colors[0].isValid()) {
        painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), w[0]), box.colors[0]);
    }
    if (w[1] > 0 && box.colors[1].isValid()) {
        painter->fillRect(QRect(rect.right() - w[1] + 1, rect.top(), w[1], rect.height()), box.colors[1]);
    }
    if (w[2] > 0 && box.colors[2].isValid()) {
        painter->fillRect(QRect(rect.left(), rect.bottom() - w[2] + 1, rect.width(), w[2]), box.colors[2]);
    }
    if (w[3] > 0 && box.colors[3].isValid()) {
        painter->fillRect(QRect(rect.left(), rect.top(), w[3], rect.height()), box.colors[3]);
    }
}

void TSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        if (m_lineEdit.given && qobject_cast<const QLineEdit*>(widget)) {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            if (frame && frame->lineWidth > 0) {
                paint(painter, option->rect, hasState(option, State_HasFocus) ? m_lineEditFocus : m_lineEdit);
                return;
            }
        }
        break;
    case PE_FrameLineEdit:
        if (m_lineEdit.given && qobject_cast<const QLineEdit*>(widget)) {
            paint(painter, option->rect, hasState(option, State_HasFocus) ? m_lineEditFocus : m_lineEdit, false);
            return;
        }
        break;
    case PE_PanelButtonCommand:
    case PE_PanelButtonTool: {
        const ButtonBoxes& button = element == PE_PanelButtonCommand ? m_pushButton : m_toolButton;
        if (!button.normal.given) {
            break;
        }
        paint(painter, option->rect, button.forState(option));
        return;
    }
    case PE_Frame:
        if (m_table.bordered && qobject_cast<const QTableView*>(widget)) {
            paint(painter, option->rect, m_table, false);
            return;
        }
        break;
    case PE_PanelMenu:
        if (m_menu.background.isValid()) {
            painter->fillRect(option->rect, m_menu.background);
            return;
        }
        break;
    case PE_FrameMenu:
        if (m_menu.bordered) {
            paint(painter, option->rect, m_menu, false);
            return;
        }
        break;
    case PE_PanelMenuBar:
        if (m_menuBar.given) {
            paint(painter, option->rect, m_menuBar);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TSkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    switch (element) {
    case CE_ItemViewItem:
        if (qobject_cast<const QTableView*>(widget)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
                QStyleOptionViewItem skinned(*item);
                skinned.palette = cellPalette(item->palette, widget->hasFocus() && (item->state & State_Active));
                if (m_keptCellTexts && plainCell(skinned)) {
                    // The cell's panel as the platform's style draws it (all it draws of a cell without text,
                    // check box or icon); the text from its kept layout; the focus frame over both, as the
                    // platform's style draws it. The one option serves all three: without its text and focus
                    // first, then whole again.
                    const QString text = std::exchange(skinned.text, QString());
                    const State state = std::exchange(skinned.state, skinned.state & ~State_HasFocus);
                    proxy()->drawPrimitive(PE_PanelItemViewItem, &skinned, painter, widget);
                    drawCellText(painter, text, skinned, widget);
                    if (state & State_HasFocus) {
                        skinned.text = text;
                        skinned.state = state;
                        QStyleOptionFocusRect focus;
                        focus.QStyleOption::operator=(skinned);
                        focus.rect = proxy()->subElementRect(SE_ItemViewItemFocusRect, &skinned, widget);
                        focus.state |= State_KeyboardFocusChange | State_Item;
                        const QPalette::ColorGroup group =
                            skinned.state & State_Enabled ? QPalette::Normal : QPalette::Disabled;
                        focus.backgroundColor = skinned.palette.color(
                            group, skinned.state & State_Selected ? QPalette::Highlight : QPalette::Window);
                        proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
                    }
                    return;
                }
                QProxyStyle::drawControl(element, &skinned, painter, widget);
                return;
            }
        }
        break;
    case CE_HeaderSection:
        if (m_headerSection.given) {
            paint(painter, option->rect, m_headerSection);
            return;
        }
        break;
    case CE_MenuBarEmptyArea:
        if (m_menuBar.given) {
            paint(painter, option->rect, m_menuBar);
            return;
        }
        break;
    case CE_MenuBarItem:
        if (!m_menuBar.given && !m_menuBarItemSelected.given) {
            break;
        }
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
            const QColor background = selected && m_menuBarItemSelected.background.isValid()
                                          ? m_menuBarItemSelected.background
                                          : m_menuBar.background;
            if (background.isValid()) {
                painter->fillRect(item->rect, background);
            }
            QPalette palette = item->palette;
            if (selected) {
                setAllGroups(palette, QPalette::ButtonText, m_menuBarItemSelectedText);
            }
            int alignment = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
            if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget)) {
                alignment |= Qt::TextHideMnemonic;
            }
            proxy()->drawItemText(painter, item->rect, alignment, palette, item->state & State_Enabled, item->text,
                                  QPalette::ButtonText);
            return;
        }
        break;
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            if (m_menuItemSelected.given && (item->state & State_Selected) && (item->state & State_Enabled) &&
                item->menuItemType != QStyleOptionMenuItem::Separator) {
                // A flat band: the item is drawn as not selected over it, in the skin's text colour.
                if (m_menuItemSelected.background.isValid()) {
                    painter->fillRect(item->rect, m_menuItemSelected.background);
                }
                QStyleOptionMenuItem plain(*item);
                plain.state &= ~State_Selected;
                for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
                    setAllGroups(plain.palette, role, m_menuItemSelectedText);
                }
                QProxyStyle::drawControl(element, &plain, painter, widget);
                return;
            }
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

const QPalette& TSkinStyle::cellPalette(const QPalette& view, bool focused) const
{
    for (const CellPalette& kept : m_cellPalettes) {
        if (kept.view == view.cacheKey() && kept.focused == focused) {
            return kept.skinned;
        }
    }
    if (m_cellPalettes.size() >= kKeptCellPalettes) {
        m_cellPalettes.clear();
    }
    QPalette palette = view;
    QColor background, text;
    if (m_tableSelection.isValid()) {
        background = focused ? m_tableFocusSelection : m_tableSelection;
        text = focused ? m_tableFocusSelectionText : m_tableSelectionText;
    } else {
        background = palette.color(QPalette::Active, QPalette::Highlight);
        text = palette.color(QPalette::Active, QPalette::HighlightedText);
        if (!focused) {
            // A pale tint of the platform's selection, where the text keeps its own colour.
            background = mix(background, palette.color(QPalette::Active, QPalette::Base), kUnfocusedTint);
            text = palette.color(QPalette::Active, QPalette::Text);
        }
    }
    setAllGroups(palette, QPalette::Highlight, background);
    setAllGroups(palette, QPalette::HighlightedText, text);
    setAllGroups(palette, QPalette::AlternateBase, m_tableAlternate);
    m_cellPalettes.push_back(CellPalette{view.cacheKey(), focused, palette});
    return m_cellPalettes.back().skinned;
}

void TSkinStyle::setKeptCellTexts(bool kept)
{
    m_keptCellTexts = kept;
    m_cellTexts.clear();
    m_olderCellTexts.clear();
    m_cellFonts.clear();
}

int TSkinStyle::cellFont(const QFont& font) const
{
    for (size_t i = 0; i < m_cellFonts.size(); ++i) {
        if (m_cellFonts[i] == font) {
            return int(i);
        }
    }
    if (m_cellFonts.size() >= kKeptCellFonts) {
        // The texts kept name the fonts by their places: they go with them.
        m_cellFonts.clear();
        m_cellTexts.clear();
        m_olderCellTexts.clear();
    }
    m_cellFonts.push_back(font);
    return int(m_cellFonts.size() - 1);
}

TSkinStyle::KeptText TSkinStyle::layOutCell(const QString& text, const QStyleOptionViewItem& item, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(item.direction);
    option.setAlignment(QStyle::visualAlignment(item.direction, item.displayAlignment));
    KeptText laidOut;
    laidOut.layout = std::make_shared<QTextLayout>(text, item.font);
    QTextLayout& layout = *laidOut.layout;
    layout.setTextOption(option);
    auto layOut = [&] {
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
        }
        layout.endLayout();
    };
    layOut();
    laidOut.size = layout.boundingRect().size().toSize();
    // Too wide: the same layout takes the text cut with an ellipsis, still placed by the whole text's size.
    if (layout.lineCount() > 0 && layout.lineAt(0).naturalTextWidth() > width) {
        layout.setText(QFontMetrics(item.font).elidedText(text, Qt::ElideRight, width));
        layOut();
    }
    return laidOut;
}

void TSkinStyle::drawCellText(QPainter* painter, const QString& text, const QStyleOptionViewItem& item,
                              const QWidget* widget) const
{
    // Laid out and placed as the platform's style does it, once per text, width and font.
    const int margin = proxy()->pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
    // The text's room does not depend on the text; asked without it, the style does not lay it out.
    const QRect area = proxy()->subElementRect(SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
    const int font = cellFont(item.font);
    const CellText key{text, area.width(), font};
    auto kept = m_cellTexts.constFind(key);
    if (kept == m_cellTexts.constEnd()) {
        // The texts kept are let go a generation at a time: those still on show come back from the older one
        // instead of all being laid out again at once.
        if (m_cellTexts.size() >= kKeptCellTexts) {
            m_olderCellTexts = std::exchange(m_cellTexts, {});
        }
        const auto older = m_olderCellTexts.constFind(key);
        if (older != m_olderCellTexts.constEnd()) {
            kept = m_cellTexts.insert(key, older.value());
        } else {
            ++m_cellLayouts;
            kept = m_cellTexts.insert(key, layOutCell(text, item, area.width()));
        }
    }
    QPalette::ColorGroup group = item.state & State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(item.state & State_Active)) {
        group = QPalette::Inactive;
    }
    const QRect placed =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, item.displayAlignment & Qt::AlignVertical_Mask, kept->size, area);
    // The layout draws in the painter's pen and leaves the rest of its state alone: only the pen is put back.
    const QPen pen = painter->pen();
    painter->setPen(
        item.palette.color(group, item.state & State_Selected ? QPalette::HighlightedText : QPalette::Text));
    kept->layout->draw(painter, QPointF(area.x(), placed.top()));
    painter->setPen(pen);
}

QRect TSkinStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    case SE_LineEditContents:
        if (m_lineEdit.given && qobject_cast<const QLineEdit*>(widget)) {
            return option->rect - m_lineEdit.border() - m_lineEdit.padding;
        }
        break;
    case SE_HeaderLabel:
        if (m_headerSection.given) {
            return option->rect - m_headerSection.border() - m_headerSection.padding;
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize TSkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    if (type == CT_HeaderSection && m_headerSection.given) {
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            // The title's text and icon, with the skin's padding and border around them.
            const int icon = header->icon.isNull() ? 0 : proxy()->pixelMetric(PM_SmallIconSize, header, widget);
            const QSize text = header->fontMetrics.size(0, header->text);
            const QMargins around = m_headerSection.border() + m_headerSection.padding;
            return QSize(icon + text.width(), qMax(icon, text.height())).grownBy(around);
        }
    }
    if (type == CT_MenuBarItem) {
        if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
            // An item as tall as the bar inside its border, so that its text stands in the middle of the bar.
            const int around = 2 * (proxy()->pixelMetric(PM_MenuBarPanelWidth, option, widget) +
                                    proxy()->pixelMetric(PM_MenuBarVMargin, option, widget)) +
                               m_menuBar.widths[0] + m_menuBar.widths[2];
            const QSize item = QProxyStyle::sizeFromContents(type, option, size, widget);
            return {item.width(), qMax(item.height(), bar->height() - around)};
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TSkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_DefaultFrameWidth && m_table.bordered && qobject_cast<const QTableView*>(widget)) {
        return m_table.widths[0];
    }
    if (metric == PM_MenuBarItemSpacing) {
        // The menu bar's items stand side by side.
        return 0;
    }
    if (metric == PM_MenuPanelWidth && m_menu.bordered) {
        return m_menu.widths[0];
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void TSkinStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                              const QString& text, QPalette::ColorRole textRole) const
{
    // Some fonts (Wine's Tahoma among them) draw the accents of capitals above the line's ascent, where a
    // label aligned to its top clips them; Windows lays such a line out taller. Start the text that much
    // lower when the label has the room.
    if ((flags & Qt::AlignTop) && !text.isEmpty()) {
        const QFontMetrics metrics = painter->fontMetrics();
        const int rise = -metrics.boundingRect(QStringLiteral("ÁÂÃÉÍÓÔÚ")).top() - metrics.ascent();
        if (rise > 0 && rect.height() - rise >= metrics.height()) {
            // A text wider than the label is cut at the label's own rectangle, not at the lowered one, which would
            // take the accents off again.
            painter->save();
            if (!(flags & Qt::TextDontClip)) {
                painter->setClipRect(rect, Qt::IntersectClip);
            }
            QProxyStyle::drawItemText(painter, rect.adjusted(0, rise, 0, 0), flags | Qt::TextDontClip, palette, enabled,
                                      text, textRole);
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

int TSkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    if (hint == SH_Table_GridLineColor && m_tableGrid.isValid()) {
        return int(m_tableGrid.rgba());
    }
    // Child windows are never maximised, so their buttons never move into the menu bar. Without this, every
    // minimise and restore of a child window resets the main window's "modified" mark, which rewrites its
    // title on the X server and makes the window manager redraw the frame.
    if (hint == SH_Workspace_FillSpaceOnMaximize) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
