// Thumbnail scaling, detail lines and the Save As filters.

#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "UI/EventWindows/Thumbnail.hpp"
#include "EventWindowFixture.hpp"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Each row gives a source image size, the frame it must fit inside and the size ThumbnailSize must
// return for it.
struct SizeCase {
    QSize image, frame, expected;
};

TEST(Thumbnail, IsOnlyReducedAndKeepsItsProportions)
{
    // The smaller ratio wins: for 1000×500 in 400×300, width gives 0.4 and height 0.6, so 0.4
    // yields 400×200. For 401×300, 300×400/401 is about 299.25, and the expected 299 shows the
    // fraction is cut off.
    const SizeCase cases[] = {
        {{1000, 500}, {400, 300}, {400, 200}},  // width decides
        {{200, 100}, {400, 300}, {200, 100}},   // fits: never enlarged
        {{400, 300}, {400, 300}, {400, 300}},   // exactly fits
        {{300, 900}, {400, 300}, {100, 300}},   // height decides
        {{401, 300}, {400, 300}, {400, 299}},   // truncated, not rounded
    };
    // Streaming the image width into the message tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(UI::ThumbnailSize(c.image, c.frame), c.expected) << c.image.width();
}

TEST(Thumbnail, DecodesAndScalesRealPictureBytes)
{
    const std::vector<char> bytes = EventWindowsTest::PngBytes(QSize(1000, 500), Qt::blue);
    ASSERT_FALSE(bytes.empty());

    const QImage scaled = UI::ScaleThumbnail(bytes, QSize(400, 300));
    EXPECT_EQ(scaled.size(), QSize(400, 200));
    // Checking the centre pixel's colour shows the bytes were really decoded, not just that an
    // image of the right size came back.
    EXPECT_EQ(QColor(scaled.pixel(200, 100)), QColor(Qt::blue));

    const std::vector<char> notAPicture = {'<', 'h', 't', 'm', 'l', '>'};
    // Bytes no image reader recognises, and empty input, both give a null QImage rather than an
    // error.
    EXPECT_TRUE(UI::ScaleThumbnail(notAPicture, QSize(400, 300)).isNull());
    EXPECT_TRUE(UI::ScaleThumbnail({}, QSize(400, 300)).isNull());
}

TEST(DetailLines, EndAtTheFirstEmptyLineAndNeedALineFeed)
{
    using Lines = std::vector<std::wstring>;
    // DetailLines keeps the input order; sorting happens only in the list box.
    EXPECT_EQ(UI::DetailLines(L"B\nA\n"), (Lines{L"B", L"A"}));  // the list box sorts them
    EXPECT_EQ(UI::DetailLines(L"A\n\nB\n"), (Lines{L"A"}));
    // The last line lacks its line feed, so "B" is dropped.
    EXPECT_EQ(UI::DetailLines(L"A\nB"), (Lines{L"A"}));
    EXPECT_EQ(UI::DetailLines(L""), Lines{});
    EXPECT_EQ(UI::DetailLines(L"\nA\n"), Lines{});

    std::wstring many;
    for (int i = 0; i < 1005; ++i) many += L"x\n";
    // 1005 complete lines come back as 1000, so the result is capped there.
    EXPECT_EQ(UI::DetailLines(many).size(), 1000u);
}

TEST(SaveAsFilter, NamesTheKnownKindsExactly)
{
    EXPECT_EQ(UI::SaveAs::FilterFor(L".pdf"), L"PDF (*.pdf)");
    EXPECT_EQ(UI::SaveAs::FilterFor(L".jpeg"), L"JPEG (*.jpeg)");
    EXPECT_EQ(UI::SaveAs::FilterFor(L".tif"), L"TIFF (*.tif)");
    EXPECT_EQ(UI::SaveAs::FilterFor(L".xml"), L"XML (*.xml)");
    // Extension matching is case-sensitive: ".PDF", like an empty extension, falls to the
    // catch-all filter.
    EXPECT_EQ(UI::SaveAs::FilterFor(L".PDF"), L"すべてのファイル (*.*)");
    EXPECT_EQ(UI::SaveAs::FilterFor(L""), L"すべてのファイル (*.*)");
}

}  // namespace
