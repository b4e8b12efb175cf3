// The line-based summary writers (CSV, text, HTML, XML, JSON) over one fixture of three reports,
// compared byte for byte with golden files; XML and JSON are also parsed.
#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"
#include "libtrov/summary/ZOT_SearchReportSummaryHtml.h"
#include "libtrov/summary/ZOT_SearchReportSummaryJson.h"
#include "libtrov/summary/ZOT_SearchReportSummaryText.h"
#include "libtrov/summary/ZOT_SearchReportSummaryXml.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

// Its own names, apart from the other files of its unity source.
namespace zot_search_report_summary_golden_test {

using namespace summarytest;

namespace {

// Extension, user, file size and modification year sections, and one history section that only the
// PDF writer draws.
constexpr uint32_t kMask = 0x1 | 0x2 | 0x400 | 0x800 | 0x200000 | 0x80 | 0x2000;

struct Fixture {
    FixedWorld world;
    Product product;
    std::unique_ptr<ZOT_SearchReport> owners = OwnersReport(product);
    std::unique_ptr<ZOT_SearchReport> small = SmallReport(product);
    std::unique_ptr<ZOT_SearchReport> empty = EmptyReport(product);
    ZOT_List<ZOT_SearchReportInfo*> list;
    Fixture() {
        list.AddItemToTail(owners.get());
        list.AddItemToTail(small.get());
        list.AddItemToTail(empty.get());
    }
    std::vector<ZOT_SearchReport*> Reports() { return {owners.get(), small.get(), empty.get()}; }
};

// Writers that share Init / AddReportIndex / AddReport / Close.
template <class W> void WriteSummary(Fixture& f, const std::string& path) {
    W writer(&f.product.config, &f.product.user, nullptr, nullptr);
    ASSERT_EQ(writer.Init(path.c_str(), "Trovix Summary Report", kMask, 30), 1);
    ASSERT_EQ(writer.AddReportIndex(&f.list), 1);
    for (ZOT_SearchReport* report : f.Reports())
        ASSERT_EQ(writer.AddReport(report), 1);
    ASSERT_EQ(writer.Close(), 1);
}

void WriteJson(Fixture& f, const std::string& path) {
    ZOT_SearchReportSummaryJson writer(&f.product.config, &f.product.user, nullptr, nullptr);
    ASSERT_EQ(writer.Init(path.c_str(), "ignored", kMask, 30, &f.list), 1);
    auto reports = f.Reports();
    for (size_t i = 0; i < reports.size(); ++i)
        ASSERT_EQ(writer.AddReport(reports[i], i + 1 == reports.size()), 1);
    ASSERT_EQ(writer.Close(), 1);
}

TEST(ZOT_SearchReportSummaryGolden, LineFormatsMatchTheirGoldenFiles) {
    struct Case {
        const char* golden;
        const char* utf8Option; // null: option absent
        void (*write)(Fixture&, const std::string&);
    };
    const Case cases[] = {
        {"summary.csv", nullptr, WriteSummary<ZOT_SearchReportSummaryCsv>},
        {"summary-bom.csv", "1", WriteSummary<ZOT_SearchReportSummaryCsv>},
        {"summary.txt", "0", WriteSummary<ZOT_SearchReportSummaryText>},
        {"summary-bom.txt", "1", WriteSummary<ZOT_SearchReportSummaryText>},
        {"summary.html", "1", WriteSummary<ZOT_SearchReportSummaryHtml>},
        {"summary.xml", "1", WriteSummary<ZOT_SearchReportSummaryXml>},
        {"summary.json", "1", WriteJson},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Fixture f;
        if (c.utf8Option) f.product.SetUtf8Header(c.utf8Option);
        std::string path = dir.Path() + "/" + c.golden;
        c.write(f, path);
        ExpectGolden(path, c.golden);
    }
}

TEST(ZOT_SearchReportSummaryGolden, XmlAndJsonParse) {
    TempDir dir;
    Fixture f;
    std::string xml = dir.Path() + "/s.xml";
    std::string json = dir.Path() + "/s.json";
    WriteSummary<ZOT_SearchReportSummaryXml>(f, xml);
    WriteJson(f, json);
    std::string out;
    // Each prints what the document holds, so a parse that drops content fails too.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = "
                         "E.parse(sys.argv[1]).getroot(); "
                         "print(r.tag, len(r.findall('reports/report')), len(r.findall('results/result')), "
                         "len(r.findall('categories')))\" " +
                             xml,
                         &out),
              0)
        << out;
    EXPECT_EQ(out, "report 3 24 10\n");
    ASSERT_EQ(RunCommand(
                  "/usr/bin/python3 -c \"import sys, json; d = json.load(open(sys.argv[1], encoding='utf-8', "
                  "errors='strict')); print(d['summary']['reports'], len(d['reports']), "
                  "[len(r.get('results', [])) for r in d['reports']], [len(r['charts']) for r in "
                  "d['reports']])\" " +
                      json,
                  &out),
              0)
        << out;
    EXPECT_EQ(out, "3 3 [20, 4, 0] [6, 4, 0]\n");
}

} // namespace

}  // namespace zot_search_report_summary_golden_test
