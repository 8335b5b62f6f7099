/*
 * Splits each rule entry at its last tab and paints the text on the left, elided, and the marker
 * in a column of its own. markerColumn turns the dialog-unit tab stop into pixels, and paint lets
 * the style draw the background before drawing both texts itself.
 */
#include "ui/mainwindow/rule_list_delegate.h"

#include <QApplication>
#include <QPainter>

namespace popsweep {

int RuleListDelegate::markerColumn(const QFontMetrics& metrics, int itemWidth) {
    // A horizontal dialog unit is a quarter of the font's average character width.
    const int stop = kMarkerStopDialogUnits * metrics.averageCharWidth() / 4;
    // Leaves room for one 'W' plus 4 px. For example, with an average width of 6, stop is 424; a
    // 300 px item with a 10 px 'W' gets column 286, and a very narrow item gets 0.
    const int rightmost = itemWidth - metrics.horizontalAdvance(QLatin1Char('W')) - 4;
    return std::max(0, std::min(stop, rightmost));
}

void RuleListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString entry = opt.text;
    // With no tab, the whole entry is text and the marker is empty.
    const int tab = entry.lastIndexOf(QLatin1Char('\t'));
    const QString text = tab < 0 ? entry : entry.left(tab);
    const QString marker = tab < 0 ? QString() : entry.mid(tab + 1);

    // Background, selection and focus as the style draws them, without text.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area = opt.rect.adjusted(3, 0, -2, 0);
    const int column = markerColumn(opt.fontMetrics, area.width());
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setPen(opt.palette.color(role));
    painter->setFont(opt.font);
    QRect textRect = area;
    // Keeps a 4 px gap before the marker column.
    textRect.setRight(area.left() + column - 4);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    QRect markerRect = area;
    markerRect.setLeft(area.left() + column);
    painter->drawText(markerRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, marker);
    painter->restore();
}

}  // namespace popsweep
