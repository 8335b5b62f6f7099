// The program's pictures as a panel shows them: real artwork at every size, on a see-through
// background, the disabled state unmistakable in a 16 px tray and the logo's second face.
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "ui/icons.h"

namespace popsweep {
namespace {

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Share of the picture that is mostly opaque: what a user actually sees of it.
double OpaqueShare(const QImage& image) {
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) >= 128;
    return double(opaque) / (image.width() * image.height());
}

// Share of the pixels where two pictures of the same size visibly disagree.
double DifferingShare(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int distance = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                                 std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
            differing += distance > 48;
        }
    }
    return double(differing) / (a.width() * a.height());
}

// Share of the mostly opaque pixels whose colour is strongly saturated.
double VividShare(const QImage& image) {
    int opaque = 0, vivid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 128) continue;
            ++opaque;
            vivid += c.hsvSaturation() > 128;
        }
    }
    return opaque == 0 ? 0.0 : double(vivid) / opaque;
}

struct Picture {
    const char* name;
    std::function<QPixmap(int)> render;
};
void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.name; }

const Picture kPictures[] = {
    {"Enabled", [](int size) { return IconPicture(true, size); }},
    {"Disabled", [](int size) { return IconPicture(false, size); }},
    {"Eyes", [](int size) { return EyesPicture(size); }},
};

class PictureTest : public ::testing::TestWithParam<std::tuple<Picture, int>> {};

TEST_P(PictureTest, FillsItsSquareWithArtworkOnATransparentBackground) {
    const auto& [picture, size] = GetParam();
    const QPixmap pixmap = picture.render(size);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(size, size));
    const QImage image = Pixels(pixmap);
    // A window and its badge fill well over a third of the square; a failed or empty render
    // leaves nothing.
    EXPECT_GT(OpaqueShare(image), 0.35);
    // No square backdrop: the panel's own colour must show around the shape.
    const int last = size - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
}

INSTANTIATE_TEST_SUITE_P(
    TraySizesAndLogoSizes, PictureTest,
    ::testing::Combine(::testing::ValuesIn(kPictures), ::testing::Values(16, 22, 64, 128)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               std::to_string(std::get<1>(info.param));
    });

TEST(PictureSizes, NoPictureForASizeBelowOnePixel) {
    for (const Picture& picture : kPictures) {
        for (int size : {0, -16}) {
            EXPECT_TRUE(picture.render(size).isNull()) << picture.name << " at " << size;
        }
    }
}

TEST(ProgramIcon, CarriesAPictureDrawnForEachCommonSize) {
    for (bool enabled : {true, false}) {
        const QIcon icon = ProgramIcon(enabled);
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 22, 24, 32, 48, 64, 128}) {
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << "enabled " << enabled << " " << size;
            // The icon hands out the picture rendered for that size, not a scaled neighbour.
            EXPECT_EQ(Pixels(icon.pixmap(size, size)), Pixels(IconPicture(enabled, size)))
                << "enabled " << enabled << " " << size;
        }
    }
}

TEST(ProgramIcon, IsRenderedOncePerState) {
    // The tray asks for it every ten seconds; the artwork is drawn the first time only.
    EXPECT_EQ(ProgramIcon(true).cacheKey(), ProgramIcon(true).cacheKey());
    EXPECT_EQ(ProgramIcon(false).cacheKey(), ProgramIcon(false).cacheKey());
    EXPECT_NE(ProgramIcon(true).cacheKey(), ProgramIcon(false).cacheKey());
}

TEST(ProgramIcon, DisabledStateIsGreyAndTellsApartFromEnabledInTheTray) {
    const QImage enabled = Pixels(ProgramIcon(true).pixmap(16, 16));
    const QImage disabled = Pixels(ProgramIcon(false).pixmap(16, 16));
    ASSERT_EQ(enabled.size(), QSize(16, 16));
    ASSERT_EQ(disabled.size(), QSize(16, 16));
    EXPECT_GT(DifferingShare(enabled, disabled), 0.25);
    // Colour says "on": a good part of the enabled icon is vivid, none of the disabled one.
    EXPECT_GT(VividShare(enabled), 0.3);
    EXPECT_EQ(VividShare(disabled), 0.0);
}

TEST(EyesPicture, IsTheLogoWithADifferentFace) {
    for (int size : {64, 128}) {
        const QImage logo = Pixels(IconPicture(true, size));
        const QImage eyes = Pixels(EyesPicture(size));
        const double differing = DifferingShare(logo, eyes);
        // Visibly changed when the button goes down...
        EXPECT_GT(differing, 0.04) << size;
        // ...yet the same character: frame, colours and badge stay where they were.
        EXPECT_LT(differing, 0.25) << size;
    }
}

}  // namespace
}  // namespace popsweep
