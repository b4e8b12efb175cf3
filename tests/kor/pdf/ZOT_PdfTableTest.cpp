// Table calling order, column widths and page breaks (the drawing itself is read back in
// ZOT_PdfDocumentTest).
#include "libkor/pdf/ZOT_PdfTable.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/pdf/ZOT_PdfDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_pdf_table_test {

namespace {

// Gives each test its own document, set up in A4 portrait with DejaVu Sans for both font
// arguments. The check is an EXPECT because fatal ASSERT macros cannot be used in a constructor,
// so a failed Init marks the test as failed but lets its body run on.
struct Fixture {
    ZOT_PdfDocument doc;
    Fixture() { EXPECT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans")); }
};

} // namespace

TEST(ZOT_PdfTable, ColumnWidthsShareWhatIsLeft) {
    Fixture f;
    float page = f.doc.GetContentWidth();
    // A requested width of 0 takes what the fixed columns leave: 80 + 116 = 196, so the first
    // column gets page - 196, and two such columns halve the rest. In {600, 0} nothing is left, so
    // the open column counts as 40 and both shrink by page / 640.
    struct Case {
        std::vector<uint32_t> requested;
        std::vector<float> expected;
    } cases[] = {
        {{0, 80, 116}, {page - 196, 80, 116}},
        {{70, 60, 0, 80, 80, 80}, {70, 60, page - 370, 80, 80, 80}},
        {{0, 100, 0}, {(page - 100) / 2, 100, (page - 100) / 2}},
        {{140, 160}, {140, 160}}, // narrower than the page: kept
        // Wider than the page: every column gives up the same share.
        {{400, 400}, {page / 2, page / 2}},
        {{600, 0}, {page * 600 / 640, page * 40 / 640}},
    };
    for (const Case& c : cases) {
        ZOT_PdfTable table(&f.doc, "widths", 0);
        ASSERT_TRUE(table.OpenHeader(18));
        for (uint32_t w : c.requested) {
            ASSERT_TRUE(table.AddColumn(w, "c"));
        }
        ASSERT_TRUE(table.CloseHeader());
        // Fatal on a mismatch, because the loop below uses the expected size to index the table's
        // columns.
        ASSERT_EQ(table.GetColumnCount(), c.expected.size());
        float total = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(table.GetColumnWidth(static_cast<uint32_t>(i)), c.expected[i], 0.01)
                << "column " << i;
            total += table.GetColumnWidth(static_cast<uint32_t>(i));
        }
        EXPECT_LE(total, page + 0.01f);
        EXPECT_TRUE(table.Close());
    }
}

TEST(ZOT_PdfTable, CallsOutOfOrderAreRefused) {
    Fixture f;
    ZOT_CaptureLogSink capture;
    // One table goes through all its states, so each refused call must also leave the state
    // unchanged for the accepted call that follows it.
    ZOT_PdfTable table(&f.doc, "order", 1);
    EXPECT_FALSE(table.AddColumn(10, "early"));
    EXPECT_FALSE(table.CloseHeader());
    EXPECT_FALSE(table.OpenRow());
    ASSERT_TRUE(table.OpenHeader(0));
    EXPECT_FALSE(table.OpenHeader(18)) << "twice";
    EXPECT_FALSE(table.CloseHeader()) << "no columns";
    ASSERT_TRUE(table.AddColumn(0, "a"));
    ASSERT_TRUE(table.AddColumn(50, "b"));
    EXPECT_FALSE(table.AddDataText("no row"));
    ASSERT_TRUE(table.CloseHeader());
    EXPECT_FALSE(table.AddColumn(10, "late"));
    EXPECT_FALSE(table.CloseRow());
    ASSERT_TRUE(table.OpenRow());
    EXPECT_FALSE(table.OpenRow()) << "still open";
    ASSERT_TRUE(table.AddDataText("1"));
    ASSERT_TRUE(table.AddDataProgress(40, 50.0));
    // Both columns already have their cell, one text and one progress bar. The refusal does not
    // spoil the row, which still closes.
    EXPECT_FALSE(table.AddDataString("%d", 3)) << "more cells than columns";
    ASSERT_TRUE(table.CloseRow());
    ASSERT_TRUE(table.OpenRow());
    ASSERT_TRUE(table.AddDataText("short row")); // the missing cell stays empty
    ASSERT_TRUE(table.CloseRow());
    ASSERT_TRUE(table.OpenRow());
    // Closing with an open row reports failure but still ends the table, so the second Close and
    // the next OpenRow are refused too.
    EXPECT_FALSE(table.Close()) << "a row is open";
    EXPECT_FALSE(table.Close()) << "twice";
    EXPECT_FALSE(table.OpenRow());
    // The third row was opened but never closed, so it does not count.
    EXPECT_EQ(table.GetRowCount(), 2u);
    EXPECT_TRUE(capture.Contains("ZOT_PdfTable::AddDataString: more cells than columns", 5));

    // Init is never called on this document, which leaves the table invalid from the start.
    ZOT_PdfDocument idle;
    ZOT_PdfTable orphan(&idle, "no document", 1);
    EXPECT_FALSE(orphan.IsValid());
    EXPECT_FALSE(orphan.OpenHeader(18));
}

TEST(ZOT_PdfTable, RowsThatDoNotFitStartAPageWithTheHeader) {
    Fixture f;
    ASSERT_TRUE(f.doc.AddPage());
    ZOT_PdfTable table(&f.doc, "long", 1);
    table.SetRowHeight(20);
    ASSERT_TRUE(table.OpenHeader(18));
    ASSERT_TRUE(table.AddColumn(0, "Name"));
    ASSERT_TRUE(table.CloseHeader());
    float usable = f.doc.GetContentTop() - f.doc.GetContentBottom();
    // The cast rounds down to whole rows. With a usable height of 760, (760 - 18) / 20 gives 37
    // rows a page, and 2 * 37 + 1 = 75 rows need a third page for the last one.
    int perPage = static_cast<int>((usable - 18) / 20); // rows under one header row
    int rows = perPage * 2 + 1;
    for (int i = 0; i < rows; ++i) {
        ASSERT_TRUE(table.OpenRow());
        ASSERT_TRUE(table.AddDataText("row"));
        ASSERT_TRUE(table.CloseRow());
        // The cursor moves down towards the content bottom, so a smaller value would mean a row
        // drawn into the margin.
        EXPECT_GE(f.doc.GetCurrentPage()->GetCursor(), f.doc.GetContentBottom() - 0.01f) << "row " << i;
    }
    ASSERT_TRUE(table.Close());
    EXPECT_EQ(f.doc.GetTotalPageCount(), 3u);
    EXPECT_EQ(table.GetHeaderCount(), 3u);

    // A table whose title and first row no longer fit starts on the next page, not at the foot.
    ZOT_PdfPage* page = f.doc.GetCurrentPage();
    // 40 is more than the 18 of the header row alone, so a check of the header height by itself
    // would not break here.
    page->SetCursor(f.doc.GetContentBottom() + 40.0f);
    ZOT_PdfTable next(&f.doc, "next", 1);
    ASSERT_TRUE(next.OpenHeader(18));
    ASSERT_TRUE(next.AddColumn(0, "Name"));
    ASSERT_TRUE(next.CloseHeader());
    // The new page is already there once the header closes, before any row is opened.
    EXPECT_EQ(f.doc.GetTotalPageCount(), 4u);
    EXPECT_TRUE(next.Close());
}

}  // namespace zot_pdf_table_test
