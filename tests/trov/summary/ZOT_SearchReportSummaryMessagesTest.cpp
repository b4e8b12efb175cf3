// The writers' failure messages, exactly as they are logged (some keep their historical wording and
// class names, which log watchers match on).
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"
#include "libtrov/summary/ZOT_SearchReportSummaryExcel.h"
#include "libtrov/summary/ZOT_SearchReportSummaryHtml.h"
#include "libtrov/summary/ZOT_SearchReportSummaryJson.h"
#include "libtrov/summary/ZOT_SearchReportSummaryPdf.h"
#include "libtrov/summary/ZOT_SearchReportSummaryText.h"
#include "libtrov/summary/ZOT_SearchReportSummaryXml.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

using namespace summarytest;

namespace {

// Each instantiation has the signature of Case::fail, so it can stand directly in the table. The
// temporary writer is gone when this returns, so whatever it logs is captured before the caller
// looks.
template <class W> int InitIn(Product& p, const std::string& file) {
    return W(&p.config, &p.user, nullptr, nullptr).Init(file.c_str(), "T", 0, 30);
}

TEST(ZOT_SearchReportSummary, FailureMessages) {
    FixedWorld world;
    TempDir dir;
    Product product;
    // The parent directories are not created, so opening a file at this path fails.
    const std::string missing = dir.Path() + "/no/such/dir/out";
    struct Case {
        std::string message; // logged at level 5
        int (*fail)(Product&, const std::string&);
    };
    const Case cases[] = {
        {"ZOT_SearchReportSummaryCsv::Init: Cannot create report file - " + missing,
         InitIn<ZOT_SearchReportSummaryCsv>},
        {"ZOT_SearchReportSummaryText::Init: Cannot create report file - " + missing,
         InitIn<ZOT_SearchReportSummaryText>},
        {"ZOT_SearchReportSummaryHtml::Init: Cannot create report file - " + missing,
         InitIn<ZOT_SearchReportSummaryHtml>},
        {"ZOT_SearchReportSummaryXml::Init: Cannot create report file - " + missing,
         InitIn<ZOT_SearchReportSummaryXml>},
        {"ZOT_SearchReportSummaryJson::Init: Cannot create report file - " + missing,
         [](Product& p, const std::string& f) {
             // The JSON writer's Init takes the report list as a fifth argument, so it does not
             // fit InitIn; an empty list is enough to reach the file error.
             ZOT_List<ZOT_SearchReportInfo*> none;
             return ZOT_SearchReportSummaryJson(&p.config, &p.user, nullptr, nullptr)
                 .Init(f.c_str(), "T", 0, 30, &none);
         }},
        {"ZOT_SearchReportSummaryPdf::SaveReport: Cannot save PDF document - " + missing,
         [](Product& p, const std::string& f) {
             ZOT_SearchReportSummaryPdf writer(&p.config, &p.user, nullptr, nullptr);
             ZOT_List<ZOT_SearchReportInfo*> none;
             // The PDF writer receives its path in SaveReport, so the steps before it must
             // succeed. If one of them failed, the result would also be 0, but the expected
             // message would be absent from the log.
             return writer.Init("T", 0, 30) && writer.AddReportIndex(&none) && writer.SaveReport(f.c_str())
                        ? 1
                        : 0;
         }},
        {"ZOT_SearchReportSummaryExcel::DoExport: cannot create Excel workbook file - ",
         [](Product& p, const std::string&) {
             // A null file name makes Init itself fail. The missing directory would not do so,
             // because the workbook is written at Close, which the next case relies on.
             return ZOT_SearchReportSummaryExcel(&p.config, &p.user, nullptr, nullptr)
                 .Init(nullptr, "T", 0, 30);
         }},
        {"ZOT_ClsReportSummaryExcel::DoExport: cannon close Excel workbook file (ERR:",
         [](Product& p, const std::string& f) {
             ZOT_SearchReportSummaryExcel writer(&p.config, &p.user, nullptr, nullptr);
             // Init has to succeed here for the failure to come from Close. The expected text
             // stops at "(ERR:", leaving out the error details that follow.
             return writer.Init(f.c_str(), "T", 0, 30) && writer.Close() ? 1 : 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new sink for each case keeps a message logged by one writer from satisfying the check
        // of another.
        ZOT_CaptureLogSink log;
        // Both halves are needed: the call must report failure through its 0 result, and the
        // message must be logged at level 5.
        EXPECT_EQ(c.fail(product, missing), 0);
        EXPECT_TRUE(log.Contains(c.message, 5));
    }
}

} // namespace
