/*
 * Checks how two reporter classes behave as values: the name each operation code gives, what a
 * copy carries over, and the limits on status text and progress. In the copy test one helper fills
 * a source and another compares a copy with it getter by getter, so both classes face the same
 * checks. That test passes real objects to the constructors, to show that the four pointers travel
 * too; the other tests pass nulls.
 */
#include "libqel/sql/ZOT_SqlReporter.h"
#include "libqel/sql/ZOT_SearchReporterSql.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/sql/ZOT_SqlManager.h"

#include <gtest/gtest.h>

#include <string>

namespace sql_reporter_test {

TEST(ZOT_SqlReporter, OperationNames) {
    struct Case {
        uint32_t code;
        const char* name;
    } const cases[] = {{1, "Delete"},    {2, "Export"},    {3, "Import"},
                       {4, "Backup"},    {5, "Restore"},   {0, "Operation"},
                       {6, "Operation"}, {8, "Operation"}, {0xFFFFFFFF, "Operation"}};
    // Each code is looked up through an instance and through the static overload, so the two must
    // agree. Codes outside 1 to 5, such as 0 or 6, fall back to "Operation".
    for (const Case& c : cases) {
        ZOT_SqlReporter reporter(nullptr, nullptr, nullptr, nullptr);
        reporter.SetOperation(c.code);
        EXPECT_STREQ(reporter.GetOperationName(), c.name) << c.code;
        EXPECT_STREQ(ZOT_SqlReporter::GetOperationName(c.code), c.name) << c.code;
    }
}

// Every field set to a value of its own, so that a field a copy forgets shows.
void FillEveryField(ZOT_SqlReporter* reporter) {
    reporter->SetProgress(42);
    reporter->SetProcessStatus(11);
    reporter->SetStatusString("Deleting Report 3 of 7 ...");
    reporter->SetOperation(4);
    // Takes more than 32 bits: a copy that narrowed it would lose the leading 0x12 and fail the
    // comparison.
    reporter->SetOperationValue(0x1234567890ULL);
    reporter->SetOperationText(std::string(5000, 'n').c_str()); // cut to 4095 bytes
}

void ExpectSameFields(ZOT_SqlReporter* copy, ZOT_SqlReporter* source, const char* how) {
    EXPECT_EQ(copy->GetProgress(), source->GetProgress()) << how;
    EXPECT_EQ(copy->GetProcessStatus(), source->GetProcessStatus()) << how;
    EXPECT_STREQ(copy->GetStatusString(), source->GetStatusString()) << how;
    // On char pointers EXPECT_NE compares addresses, while EXPECT_STREQ compares characters, so
    // together they demand equal text in separate buffers.
    EXPECT_NE(copy->GetStatusString(), source->GetStatusString()) << how << ": the text is the copy's own";
    EXPECT_EQ(copy->GetConfig(), source->GetConfig()) << how;
    EXPECT_EQ(copy->GetUserConfig(), source->GetUserConfig()) << how;
    EXPECT_EQ(copy->GetParams(), source->GetParams()) << how;
    EXPECT_EQ(copy->GetSqlManager(), source->GetSqlManager()) << how;
    EXPECT_EQ(copy->GetOperation(), source->GetOperation()) << how;
    EXPECT_EQ(copy->GetOperationValue(), source->GetOperationValue()) << how;
    EXPECT_EQ(std::string(copy->GetOperationText()), std::string(source->GetOperationText())) << how;
}

TEST(ZOT_SqlReporter, CopiesCopyEveryFieldOfBothClasses) {
    QEL_Config config;
    QEL_MgmConfigUser user(&config, nullptr);
    ZOT_ConfigObj params("Params");
    ZOT_SqlManager manager(&config, &user, &params);

    ZOT_SqlReporter source(&config, &user, &params, &manager);
    FillEveryField(&source);
    // Checked on the source itself, because comparing it with its copies would still pass if all
    // were cut at the same wrong length.
    EXPECT_EQ(std::string(source.GetOperationText()).size(), ZOT_SqlReporter::DATA_SIZE - 1);
    ZOT_SqlReporter constructed(source);
    ExpectSameFields(&constructed, &source, "copy constructor");
    // Starts from nulls so that the assignment has to replace all four pointers; a forgotten one
    // would stay null and show.
    ZOT_SqlReporter assigned(nullptr, nullptr, nullptr, nullptr);
    assigned = source;
    ExpectSameFields(&assigned, &source, "assignment");
    // Copies stand alone: changing one leaves the other.
    assigned.SetStatusString("other");
    assigned.SetProgress(7);
    EXPECT_STREQ(source.GetStatusString(), "Deleting Report 3 of 7 ...");
    EXPECT_EQ(source.GetProgress(), 42u);

    ZOT_SearchReporterSql searchSource(&config, &user, &params, &manager);
    FillEveryField(&searchSource);
    ZOT_SearchReporterSql searchConstructed(searchSource);
    // The helper takes base pointers, so a derived copy that failed to pass on the base part would
    // fail here.
    ExpectSameFields(&searchConstructed, &searchSource, "derived copy constructor");
    ZOT_SearchReporterSql searchAssigned(nullptr, nullptr, nullptr, nullptr);
    searchAssigned = searchSource;
    ExpectSameFields(&searchAssigned, &searchSource, "derived assignment");

    // Self-assignment keeps the values (and does not lock the text twice).
    ZOT_SqlReporter& same = source;
    source = same;
    EXPECT_STREQ(source.GetStatusString(), "Deleting Report 3 of 7 ...");
}

TEST(ZOT_SqlReporter, StatusTextIsBoundedAndProgressCapped) {
    ZOT_SqlReporter reporter(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(reporter.GetProcessStatus(), ZOT_STATUS_IDLE);
    reporter.SetStatusString(std::string(400, 's').c_str());
    EXPECT_EQ(std::string(reporter.GetStatusString()).size(), ZOT_SqlReporter::TEXT_SIZE - 1);
    char small[8];
    reporter.GetStatusString(small, sizeof(small));
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(small, "sssssss");
    // Null replaces the earlier text with an empty one; it is not ignored.
    reporter.SetStatusString(nullptr);
    EXPECT_STREQ(reporter.GetStatusString(), "");
    reporter.SetProgress(250);
    EXPECT_EQ(reporter.GetProgress(), 100u);
}

} // namespace sql_reporter_test
