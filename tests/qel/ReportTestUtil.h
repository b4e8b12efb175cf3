// Test helpers for search reports: a report filled with awkward content, and a field-for-field
// comparison of two reports.
#pragma once

#include "libqel/report/ZOT_SearchReport.h"
#include "qel/QelRecordFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// A name of the given length made of varied bytes (never NUL or '/').
inline std::string OddName(uint32_t seed, size_t length) {
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        // Each byte is 17 further on from a start set by the seed, and % 255 + 1 keeps it in
        // 1..255, so no NUL occurs. Seed 0 gives 1, 18, 35 and so on; as 15 * 17 is 255, the
        // pattern repeats after 15 bytes.
        uint8_t c = static_cast<uint8_t>((seed * 131u + i * 17u) % 255u + 1u);
        if (c == '/') c = 0x01;
        name += static_cast<char>(c);
    }
    return name;
}

// count results over dirs directories with names of every kind: byte 0x01, invalid UTF-8, 255 bytes,
// one byte; owners on some, rule texts on some, a few deleted; the header filled with distinct values.
inline void FillReport(ZOT_SearchReport* report, uint32_t count, uint32_t dirs) {
    // Has to run before the setters below: it writes every field that VisitFields lists, the
    // result figures included, and would overwrite what was set earlier.
    QelFillFields(static_cast<ZOT_SearchReportInfo&>(*report));
    // The result figures are the results': adding them counts them.
    report->SetResultCount(0);
    report->SetResultFiles(0);
    report->SetResultSpace(0);
    report->SetVersion("1.2.3");
    report->SetComment("comment & <x> \x01\xff");
    report->SetSearchFlags(0xE);
    report->SetMaxDisplayResult(777);
    report->SetShowUsers(1);
    report->GetInputs()->AddItemToTail(0u, "/srv/data");
    report->GetInputs()->AddItemToTail(3u, "//host/share");
    report->GetResults()->AddField("Total Files", "123");
    report->GetResults()->AddField("Raw", "\x01\xfe", 2, 0);
    report->GetUserList()->SetReportId(41);
    // Path ids are 1, 4, 7 and so on, so an id differs from its position. The records below
    // compute pathId by the same formula; change both together. dirs must not be 0 when count is
    // above 0, because i % dirs divides by it.
    for (uint32_t d = 0; d < dirs; ++d)
        report->GetPathHash()->AddPath(d * 3 + 1, ("/data/" + OddName(d, d % 40 + 1)).c_str());
    const char* owners[] = {"alice", "bob", "\xc3\xa9ve", "d\x01"};
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        // Five kinds of name take turns. Case 3 repeats its name, so a directory can hold it
        // twice: with two dirs, records 3 and 13 are both "n" under path id 4.
        switch (i % 5) {
        case 0:
            name = "\x01" + std::to_string(i);
            break;
        case 1:
            name = "bad\xff\xfe" + std::to_string(i);
            break;
        case 2:
            name = OddName(i, 255);
            break;
        case 3:
            name = "n";
            break;
        default:
            name = "file-" + std::to_string(i) + ".log";
            break;
        }
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.pathId = (i % dirs) * 3 + 1;
        record.type = i % 7 == 0 ? ZOT_RESULT_TYPE_DIRECTORY : ZOT_RESULT_TYPE_FILE;
        record.attributes = i & 0x437;
        record.filterMark = static_cast<int32_t>(i % 2);
        // Every third size passes 32 bits, so a cut to 32 bits shows: i = 3 gives 12297 +
        // 4294967296 = 4294979593.
        record.size = static_cast<uint64_t>(i) * 4099 + (i % 3 == 0 ? 0x100000000ull : 0);
        record.fileDate = {i * 11ull + 0x01D0000000000000ull, i * 13ull + 7, i * 17ull + 9};
        // Both strings live to the end of the loop pass, so the pointers in record hold during
        // AddResultRecord. The two conditions are independent: i = 0 has neither text, 1 only the
        // rule name, 2 only the data, 10 both.
        std::string rule = "0." + std::to_string(i % 4);
        std::string data = "m\x01" + std::to_string(i);
        if (i % 3 == 1) record.ruleName = rule.c_str();
        if (i % 4 == 2) record.ruleData = data.c_str();
        const char* owner = i % 6 == 5 ? nullptr : owners[i % 4];
        // A failed ASSERT leaves only this helper; the calling test goes on with a partly filled
        // report unless it checks for a fatal failure.
        ASSERT_EQ(report->AddResultRecord(record, owner, nullptr), 1) << i;
    }
    for (uint32_t i = 3; i < count; i += 97)
        ASSERT_EQ(report->DeleteResult(i), 1);
}

// Single values are compared with EXPECT, so several differences show in one run. A differing
// count ends the comparison with ASSERT, because the loops walk both sides in step and would stop
// at the shorter one.
inline void ExpectSameReport(const ZOT_SearchReport& a, const ZOT_SearchReport& b) {
    EXPECT_EQ(QelDumpFields(static_cast<const ZOT_SearchReportInfo&>(a)),
              QelDumpFields(static_cast<const ZOT_SearchReportInfo&>(b)));
    EXPECT_STREQ(a.GetVersion(), b.GetVersion());
    EXPECT_STREQ(a.GetComment(), b.GetComment());
    EXPECT_EQ(a.GetSearchFlags(), b.GetSearchFlags());
    EXPECT_EQ(a.GetMaxDisplayResult(), b.GetMaxDisplayResult());
    EXPECT_EQ(a.GetShowUsers(), b.GetShowUsers());
    EXPECT_EQ(a.GetResults()->IsEqual(b.GetResults()), 1);

    ASSERT_EQ(a.GetInputs()->Count(), b.GetInputs()->Count());
    for (auto *x = a.GetInputs()->GetHead(), *y = b.GetInputs()->GetHead(); x && y;
         x = x->GetNext(), y = y->GetNext()) {
        EXPECT_EQ(x->GetData(), y->GetData());
        EXPECT_STREQ(x->GetName(), y->GetName());
    }

    const QEL_PathHash* pa = a.GetPathHash();
    const QEL_PathHash* pb = b.GetPathHash();
    ASSERT_EQ(pa->GetPathCount(), pb->GetPathCount());
    EXPECT_EQ(pa->GetNextId(), pb->GetNextId());
    for (uint32_t pos = 0; pos < pa->GetPathCount(); ++pos) {
        uint32_t ida = 0, idb = 0;
        const char* x = pa->GetPathByPos(pos, &ida);
        const char* y = pb->GetPathByPos(pos, &idb);
        // EXPECT_STREQ takes two null pointers as equal, so two failed lookups would pass without
        // this check.
        ASSERT_TRUE(x && y);
        EXPECT_EQ(ida, idb);
        EXPECT_STREQ(x, y);
    }

    const ZOT_UserList* ua = a.GetUserList();
    const ZOT_UserList* ub = b.GetUserList();
    ASSERT_EQ(ua->Count(), ub->Count());
    EXPECT_EQ(ua->GetNextItemId(), ub->GetNextItemId());
    EXPECT_EQ(ua->GetReportId(), ub->GetReportId());
    for (auto *x = ua->GetHead(), *y = ub->GetHead(); x && y; x = x->GetNext(), y = y->GetNext()) {
        EXPECT_EQ(x->GetId(), y->GetId());
        EXPECT_STREQ(x->GetName(), y->GetName());
        EXPECT_STREQ(x->GetData()->GetUserName(), y->GetData()->GetUserName());
        EXPECT_EQ(x->GetData()->GetUserId(), y->GetData()->GetUserId());
        EXPECT_EQ(x->GetData()->GetTotalFiles(), y->GetData()->GetTotalFiles());
        EXPECT_EQ(x->GetData()->GetTotalSpace(), y->GetData()->GetTotalSpace());
    }

    const ZOT_SearchFilePool* fa = a.GetFilePool();
    const ZOT_SearchFilePool* fb = b.GetFilePool();
    ASSERT_EQ(fa->GetResultCount(), fb->GetResultCount());
    // Null equals only null here, so a missing rule text and an empty one count as different.
    // strcmp must not get a null pointer.
    auto same = [](const char* x, const char* y) { return x && y ? strcmp(x, y) == 0 : x == y; };
    int mismatches = 0;
    for (uint32_t i = 0; i < fa->GetResultCount() && mismatches < 5; ++i) {
        const tagZOT_FILE_FIND_RESULT* x = fa->GetRecord(i);
        const tagZOT_FILE_FIND_RESULT* y = fb->GetRecord(i);
        // Compared field by field, as the text pointers of two reports can differ even where the
        // texts are equal.
        const bool equal = same(x->fileName, y->fileName) && same(x->ruleName, y->ruleName) &&
                           same(x->ruleData, y->ruleData) && x->type == y->type && x->pathId == y->pathId &&
                           x->ownerId == y->ownerId && x->attributes == y->attributes &&
                           x->state == y->state && x->filterMark == y->filterMark && x->size == y->size &&
                           x->fileDate.creationTime == y->fileDate.creationTime &&
                           x->fileDate.lastWriteTime == y->fileDate.lastWriteTime &&
                           x->fileDate.lastAccessTime == y->fileDate.lastAccessTime;
        if (!equal) {
            ADD_FAILURE() << "record " << i << " differs";
            ++mismatches;
        }
    }
}

// A few results over two directories with one owner and a short header: small enough to try every
// cut and every changed byte of its file.
inline void FillSmallReport(ZOT_SearchReport* report) {
    report->SetHostName("h");
    report->SetComment("c");
    report->GetInputs()->AddItemToTail(0u, "/d");
    report->GetResults()->AddField("Total Files", "4");
    const uint32_t a = report->GetPathHash()->GetPathId("/d");
    const uint32_t b = report->GetPathHash()->GetPathId("/d/\x01");
    const char* names[] = {"\x01", "\xff\xfe", "x.log", "y"};
    // Records 0 and 2 lie in /d, 1 and 3 in the directory below it. Only record 1 has a rule name,
    // only record 2 has rule data, and only record 3 has no owner.
    for (uint32_t i = 0; i < 4; ++i) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = names[i];
        record.pathId = i % 2 ? b : a;
        record.size = 1000 + i;
        record.fileDate = {1, 2, 3};
        record.ruleName = i == 1 ? "0.1" : nullptr;
        record.ruleData = i == 2 ? "d" : nullptr;
        ASSERT_EQ(report->AddResultRecord(record, i == 3 ? nullptr : "u", nullptr), 1);
    }
}

// A report holds nothing after a failed load.
inline void ExpectEmptyReport(const ZOT_SearchReport& report) {
    // The pool's count is checked here and the report's own count further down, since one could be
    // reset without the other.
    EXPECT_EQ(report.GetFilePool()->GetResultCount(), 0u);
    EXPECT_EQ(report.GetPathHash()->GetPathCount(), 0u);
    EXPECT_EQ(report.GetUserList()->Count(), 0u);
    EXPECT_EQ(report.GetInputs()->Count(), 0u);
    EXPECT_EQ(report.GetResultCount(), 0u);
    // FillSmallReport sets the host name to "h", so a header text left over from such a report
    // would show here.
    EXPECT_STREQ(report.GetHostName(), "");
    EXPECT_EQ(report.IsLoaded(), 0);
}
