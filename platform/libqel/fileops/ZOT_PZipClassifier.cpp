/*
 * Sorts the files of a preview report into labelled categories on a separate thread. StartProcess
 * joins the previous job, clears its results and starts the thread, which passes each file to
 * Classify; that builds a label for the chosen mode and adds the file's sizes to the category
 * found or made for it. Categories and totals have no lock: the controlling thread may read them
 * only after the job has ended, while the atomic status and counters can be polled meanwhile.
 */
#include "libqel/fileops/ZOT_PZipClassifier.h"

#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/fileops/ZOT_PZipReport.h"

#include <cinttypes>
#include <cstring>

namespace {

// Captions of the preview's classification view. Its own table: it names the owner mode "User Name"
// and knows none of the modes after 124.
struct PZipClsCaption {
    uint32_t mode;
    const char* caption;
};
constexpr PZipClsCaption kPZipClsCaptions[] = {
    {100, "File Extension"},    {102, "File Size"},         {103, "User Name"},
    {104, "Creation Time"},     {105, "Modification Time"}, {106, "Last Access Time"},
    {107, "Creation Date"},     {108, "Modification Date"}, {109, "Last Access Date"},
    {110, "Creation Days"},     {111, "Modification Days"}, {112, "Last Access Days"},
    {115, "File Attribute"},    {116, "Directory"},         {117, "Creation Year"},
    {118, "Modification Year"}, {119, "Last Access Year"},  {121, "Creation Hour"},
    {122, "Modification Hour"}, {123, "Last Access Hour"},  {124, "User Group"},
};

// Span of the history modes (110-112), as the search classifier's default.
constexpr uint32_t kPZipHistoryDays = 30;
constexpr uint32_t kPZipLabelSize = 4096;

} // namespace

// The platform's process constructor; nothing here depends on the configurations.
ZOT_PZipClassifier::ZOT_PZipClassifier(QEL_Config* /*config*/, QEL_ConfigUser* /*userConfig*/, ZOT_ConfigObj* /*params*/) {}

// Joined here, while the members that ThreadFunc uses still exist.
ZOT_PZipClassifier::~ZOT_PZipClassifier() { StopThread("ZOT_PZipClassifier"); }

int ZOT_PZipClassifier::IsModeSupported(uint32_t mode) {
    for (const PZipClsCaption& c : kPZipClsCaptions)
        if (c.mode == mode) return 1;
    return 0;
}

const char* ZOT_PZipClassifier::GetClsModeDescription(uint32_t mode) {
    for (const PZipClsCaption& c : kPZipClsCaptions)
        if (c.mode == mode) return c.caption;
    return "Category";
}

// The index points at objects that the category list owns, so both are emptied together. The
// update id is kept, as it counts finished jobs across restarts.
void ZOT_PZipClassifier::Reset() {
    m_categories.clear();
    m_index.clear();
    m_totalFiles = 0;
    m_totalSpace = 0;
    m_totalCompressed = 0;
    m_readyResults.store(0);
    m_progress.store(0);
}

int ZOT_PZipClassifier::StartProcess(ZOT_PZipReport* report, uint32_t mode) {
    // The thread must be gone before Reset, since it writes the same containers without a lock.
    StopProcess(1);
    if (!report || !IsModeSupported(mode)) return 0;
    Reset();
    m_report = report;
    m_clsMode = mode;
    // Set before the thread starts; set afterwards, it could overwrite the final status of a job
    // that ended quickly.
    m_processStatus.store(ZOT_THREAD_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        m_processStatus.store(0);
        ZOT_REPORT(
            5, "ZOT_PZipClassifier::StartProcess: cannot start the classifier thread: %s (ERR:%" PRIu32 ")",
            ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        return 0;
    }
    return 1;
}

int ZOT_PZipClassifier::StopProcess(int /*flag*/) {
    StopThread("ZOT_PZipClassifier::StopProcess");
    // Only a job still marked as running becomes stopped; one that finished before the join keeps
    // its status 1.
    if (m_processStatus.load() == ZOT_THREAD_RUNNING) m_processStatus.store(17);
    return 1;
}

uint32_t ZOT_PZipClassifier::ThreadFunc() {
    ZOT_ClsKeyBuilder keys;
    const uint32_t count = m_report->GetFileCount();
    for (uint32_t i = 0; i < count; ++i) {
        // The stop event is looked at every 1024 files: a lookup per file would cost more than a label.
        if ((i & 1023) == 0 && IsStopRequested()) {
            m_processStatus.store(17);
            return 0;
        }
        Classify(*m_report->GetFile(i), &keys);
        m_readyResults.store(i + 1);
        // Widened to 64 bits because the product would overflow 32 bits beyond 42,949,672 files.
        // For i = 49 of 200 files it is 50 * 100 / 200 = 25.
        m_progress.store(static_cast<uint32_t>((static_cast<uint64_t>(i) + 1) * 100 / count));
    }
    // An empty report skips the loop, and with it the division by count, and gets its 100 here.
    m_progress.store(100);
    m_updateId.fetch_add(1);
    // Stored last, so that whoever sees status 1 also sees complete categories and the new update
    // id.
    m_processStatus.store(1);
    return 0;
}

tagZOT_PZIP_CATEGORY* ZOT_PZipClassifier::Category(const std::string& label, uint64_t order) {
    auto found = m_index.find(label);
    if (found != m_index.end()) return found->second;
    // Each category is allocated separately, so the pointers in the index stay valid when the
    // vector grows. The order comes from the first call for a label; later calls don't change it.
    auto category = std::make_unique<tagZOT_PZIP_CATEGORY>(tagZOT_PZIP_CATEGORY{label, 0, 0, 0, order, 0});
    tagZOT_PZIP_CATEGORY* raw = category.get();
    m_categories.push_back(std::move(category));
    m_index.emplace(label, raw);
    return raw;
}

tagZOT_PZIP_CATEGORY* ZOT_PZipClassifier::FindCategory(const std::string& label) const {
    auto found = m_index.find(label);
    return found == m_index.end() ? nullptr : found->second;
}

void ZOT_PZipClassifier::Classify(const tagZOT_PZIP_FILE& file, ZOT_ClsKeyBuilder* keys) {
    auto add = [&](tagZOT_PZIP_CATEGORY* category) {
        ++category->files;
        category->size += file.size;
        category->compressedSize += file.compressedSize;
    };
    // Totals count a file once, even when it joins several categories or none, so category sums
    // need not equal them.
    ++m_totalFiles;
    m_totalSpace += file.size;
    m_totalCompressed += file.compressedSize;

    char label[kPZipLabelSize];
    uint64_t order = 0;
    const size_t slash = file.path.rfind('/');
    switch (m_clsMode) {
    case QEL_CLS_FileExtension: {
        const char* name = slash == std::string::npos ? file.path.c_str() : file.path.c_str() + slash + 1;
        uint32_t length = ZOT_ClsKeyBuilder::BuildExtensionLabel(name, label, sizeof label);
        add(Category(std::string(label, length), 0));
        return;
    }
    case QEL_CLS_FileSize: {
        uint32_t band = ZOT_ClsKeyBuilder::GetSizeBand(file.size);
        add(Category(ZOT_ClsKeyBuilder::GetSizeBandLabel(band), band));
        return;
    }
    case QEL_CLS_User:
        ZOT_GetOwnerName(file.uid, label, sizeof label);
        add(Category(label, 0));
        return;
    case QEL_CLS_UserGroup:
        ZOT_GetGroupName(file.gid, label, sizeof label);
        add(Category(label, 0));
        return;
    case QEL_CLS_FileAttribute: {
        uint32_t count = 0;
        const ZOT_ClsKeyBuilder::AttributeName* names = ZOT_ClsKeyBuilder::GetAttributeNames(&count);
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!(file.attributes & names[i].bit)) continue;
            any = true;
            // A file with two of the listed bits is added to two categories, with its full size in
            // both.
            add(Category(names[i].name, names[i].bit));
        }
        if (!any) add(Category(ZOT_ClsKeyBuilder::GetNormalAttributeLabel(), 0x80));
        return;
    }
    case QEL_CLS_Directory:
        // "/a/b.txt" gives "/a" and "/b.txt" gives "/"; a path without a slash gives an empty
        // label.
        m_label.assign(file.path, 0, slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash));
        add(Category(m_label, 0));
        return;
    default: {
        // The positions must match what GetTimeIndex answers; an index above 2 leaves the file in
        // the totals only.
        const uint64_t times[3] = {file.created, file.modified, file.accessed};
        uint32_t index = ZOT_ClsKeyBuilder::GetTimeIndex(m_clsMode);
        if (index > 2) return;
        // A history mode leaves out files older than its span; they stay in the totals.
        if (!keys->BuildTimeLabel(m_clsMode, times[index], kPZipHistoryDays, label, sizeof label, &order)) return;
        add(Category(label, order));
        return;
    }
    }
}
