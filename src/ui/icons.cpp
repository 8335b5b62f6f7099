#include "ui/icons.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <array>

// The resources live in a static library; nothing else refers to them, so without this call
// the linker may leave them out of the program. Q_INIT_RESOURCE must be used outside any
// namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace popsweep {
namespace {

QPixmap RenderSvg(const QString& resource, int size) {
    if (size < 1) return {};
    static const bool resourcesReady = (InitIconResources(), true);
    (void)resourcesReady;
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) return {};
    // Start from a transparent picture: the artwork leaves its corners empty so that it sits
    // on any panel colour.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon ProgramIcon(bool enabled) {
    // Rendered once per state: the tray puts its icon back every few seconds.
    // Never destroyed, so that no picture outlives the application object.
    static const auto* const icons = [] {
        auto* both = new std::array<QIcon, 2>;
        for (bool state : {false, true}) {
            for (int size : {16, 22, 24, 32, 48, 64, 128}) {
                (*both)[state].addPixmap(IconPicture(state, size));
            }
        }
        return both;
    }();
    return (*icons)[enabled];
}

QPixmap IconPicture(bool enabled, int size) {
    return RenderSvg(enabled ? QStringLiteral(":/popsweep/icons/popsweep-zavere.svg")
                             : QStringLiteral(":/popsweep/icons/popsweep-zavere-off.svg"),
                     size);
}

QPixmap EyesPicture(int size) {
    return RenderSvg(QStringLiteral(":/popsweep/icons/popsweep-zavere-eyes.svg"), size);
}

}  // namespace popsweep
