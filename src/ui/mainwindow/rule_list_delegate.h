// Draws a rule list entry ("text<TAB>marker") with the marker in a column of
// its own, as a list box with tab stops would.
#pragma once

#include <QStyledItemDelegate>

namespace popsweep {

class RuleListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The second tab stop of the list, in dialog units.
    static constexpr int kMarkerStopDialogUnits = 283;

    // Where the marker column starts, in pixels from the item's left edge: the
    // tab stop, pulled in so that the column stays inside a narrow list.
    static int markerColumn(const QFontMetrics& metrics, int itemWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace popsweep
