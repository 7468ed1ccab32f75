/*
 * Paints a 16 × 16 door in code and dresses a tool button with it. One drawing routine takes the
 * colours as arguments, so the normal and disabled pictures share their shape.
 */
#include "DoorIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

QPixmap drawDoor(const QColor& frame, const QColor& leaf, const QColor& opening, const QColor& knob)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);

    // The door frame with the dark opening behind the leaf.
    painter.setPen(frame);
    painter.setBrush(opening);
    // The one-pixel outline reaches x 12 and y 14. The leaf is painted later over x 3 to 8, so the
    // dark opening stays visible to its right.
    painter.drawRect(3, 1, 9, 13);

    // The leaf swung towards the viewer: a narrower quadrilateral hinged on the left post.
    const QPoint leafPoints[] = {QPoint(3, 1), QPoint(8, 3), QPoint(8, 15), QPoint(3, 14)};
    painter.setBrush(leaf);
    painter.drawPolygon(leafPoints, 4);

    // Without a pen the knob fills exactly 2 × 2 pixels; the frame pen would add an outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawRect(6, 8, 2, 2);
    return pixmap;
}

} // namespace

QIcon doorIcon()
{
    QIcon icon;
    icon.addPixmap(drawDoor(QColor(64, 32, 0), QColor(176, 112, 48), QColor(0, 0, 0), QColor(255, 215, 0)),
                   QIcon::Normal);
    // Without this pixmap Qt would derive its own disabled look from the normal one.
    icon.addPixmap(drawDoor(QColor(128, 128, 128), QColor(192, 192, 192), QColor(160, 160, 160), QColor(224, 224, 224)),
                   QIcon::Disabled);
    return icon;
}

void formataFechar(QToolButton* button)
{
    button->setText(QStringLiteral("Fechar"));
    button->setIcon(doorIcon());
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
}
