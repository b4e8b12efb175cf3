// The summary PDF table: the steps draw a real table, and a step taken out of order is refused and
// logged in the caller's words.
#include "libtrov/summary/ZOT_SummaryPdfTable.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/pdf/ZOT_PdfDocument.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace summarytest;

namespace {

TEST(ZOT_SummaryPdfTable, RefusedStepsAreLoggedInTheCallersWords) {
    ZOT_PdfDocument document;
    ASSERT_EQ(document.Init(ZOT_PDF_A4_PORTRAIT, "T", "A", "K", "", ""), 1);
    // The last two arguments supply the wording of the log messages: the caller's prefix and the
    // noun, as in "Writer::Step: Cannot open " followed by "hosts table" and " row.".
    // EndRow("Hosts table") replaces the noun for that one call, and the later refused EndRow()
    // logs the lower-case noun again.
    ZOT_SummaryPdfTable table(&document, "Servers and NAS Storage Devices", "Writer::Step", "hosts table");
    struct Step {
        const char* what;
        std::function<int()> run;
        const char* message; // null: the step succeeds and logs nothing of the caller's
    };
    // In order: the table's state carries from one step to the next.
    const Step steps[] = {
        {"a row before the header", [&] { return table.BeginRow(); },
         "Writer::Step: Cannot open hosts table row."},
        {"closing a row that is not open, with the noun as this caller spells it",
         [&] { return table.EndRow("Hosts table"); }, "Writer::Step: Cannot close Hosts table row."},
        {"the header",
         [&] {
             return table.AddHeader({{0, "Host Name"}, {60, "Reports"}});
         },
         nullptr},
        {"a second header",
         [&] {
             return table.AddHeader({{0, "Again"}});
         },
         "Writer::Step: Cannot open hosts table header."},
        {"a row", [&] { return table.BeginRow() && table.AddDataText("alpha") && table.AddDataText("2"); },
         nullptr},
        {"closing it", [&] { return table.EndRow(); }, nullptr},
        {"closing it twice", [&] { return table.EndRow(); }, "Writer::Step: Cannot close hosts table row."},
        {"the end", [&] { return table.Finish(); }, nullptr},
        {"the end twice", [&] { return table.Finish(); }, "Writer::Step: Cannot close hosts table."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step gets its own sink, so a message logged by an earlier step can neither satisfy
        // nor spoil this step's check.
        ZOT_CaptureLogSink log;
        EXPECT_EQ(step.run(), step.message ? 0 : 1);
        if (step.message) {
            EXPECT_TRUE(log.Contains(step.message, 5));
        } else {
            // Only the caller's prefix is searched for, so unrelated log text does not fail a step
            // that succeeds.
            EXPECT_FALSE(log.Contains("Writer::Step"));
        }
    }
    TempDir dir;
    std::string path = dir.Path() + "/table.pdf";
    ASSERT_EQ(document.Save(path.c_str()), 1);
    std::string text;
    // Needs pdftotext on the path. The text goes to standard output through "-" and error output
    // is dropped, so a failure shows only in the exit code.
    ASSERT_EQ(RunCommand("pdftotext -layout " + path + " - 2>/dev/null", &text), 0) << text;
    for (const char* shown : {"Servers and NAS Storage Devices", "Host Name", "Reports", "alpha"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    // "Again" was the only cell of the refused second header, so its absence shows that the
    // refusal drew nothing.
    EXPECT_EQ(text.find("Again"), std::string::npos) << text;
}

} // namespace
