// ZOT_PZipClassifier: sorts the files of a compression preview into the categories of one
// classification mode (extension, size band, owner, a file time, ...) with their sizes before and
// after compression.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/classify/ZOT_ClsKeyBuilder.h"
#include "libqel/classify/ZOT_ViewClassifier.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_PZipReport;
struct tagZOT_PZIP_FILE;

// One category of the preview.
struct tagZOT_PZIP_CATEGORY {
    std::string name;        // label (an extension, a size band, a date, ...)
    uint32_t files;          // files in the category
    uint64_t size;           // their bytes
    uint64_t compressedSize; // their bytes once compressed
    uint64_t order;          // natural order of the label (size band, date, hour, ...)
    int32_t mark;            // set by the views on selected categories
};

// The modes decided by what the preview knows of a file: 100, 102-112, 115-119, 121-124 (the rule
// and plug-in modes 101 and 113 need a report of the search). A file goes into one category, except in
// mode 115, where it goes into one per attribute it has ("Normal" when none).
//
// Runs on its own thread: StartProcess reads the borrowed report, which must not change until the
// thread has ended (StopProcess joins it). Status and progress may be polled from any thread; the
// categories and totals are read by the controlling thread once the status is no longer 11.
class ZOT_PZipClassifier : public ZOT_ThreadObj, public ZOT_ViewClassifier {
public:
    ZOT_PZipClassifier(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_PZipClassifier() override;
    ZOT_PZipClassifier(const ZOT_PZipClassifier&) = delete;
    ZOT_PZipClassifier& operator=(const ZOT_PZipClassifier&) = delete;
    void Destroy() override { delete this; }

    [[nodiscard]] static int IsModeSupported(uint32_t mode);
    // Caption of a mode: 100 "File Extension" ... 124 "User Group"; "Category" for every other mode.
    [[nodiscard]] static const char* GetClsModeDescription(uint32_t mode);
    [[nodiscard]] const char* GetClsModeDescription() const { return GetClsModeDescription(m_clsMode); }

    // Stops a running job, forgets the categories and classifies report in mode. 0 for a missing
    // report, an unsupported mode or when the thread cannot start.
    int StartProcess(ZOT_PZipReport* report, uint32_t mode);
    // Stops and joins the thread; a job stopped before its end leaves status 17. 1.
    int StopProcess(int flag);
    uint32_t ThreadFunc() override;

    // Process status: 10 idle, 11 running, 1 finished, 0 failed, 17 stopped.
    [[nodiscard]] uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    // Share of the report's files classified, 0-100.
    [[nodiscard]] uint32_t GetProgress() override { return m_progress.load(); }
    [[nodiscard]] uint32_t GetClsMode() const { return m_clsMode; }
    // Files classified by the current job so far.
    [[nodiscard]] uint32_t GetReadyResultCount() const { return m_readyResults.load(); }
    // Goes up by one every time a job ends with its categories complete.
    [[nodiscard]] uint32_t GetUpdateId() const { return m_updateId.load(); }

    [[nodiscard]] uint32_t GetTotalCategories() const { return static_cast<uint32_t>(m_categories.size()); }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    [[nodiscard]] uint64_t GetTotalCompressedSpace() const { return m_totalCompressed; }
    // The categories in the order they were made.
    [[nodiscard]] const std::vector<std::unique_ptr<tagZOT_PZIP_CATEGORY>>& GetCategories() const {
        return m_categories;
    }
    // The category of a label, or null.
    [[nodiscard]] tagZOT_PZIP_CATEGORY* FindCategory(const std::string& label) const;

private:
    tagZOT_PZIP_CATEGORY* Category(const std::string& label, uint64_t order);
    void Classify(const tagZOT_PZIP_FILE& file, ZOT_ClsKeyBuilder* keys);
    void Reset();

    ZOT_PZipReport* m_report = nullptr;
    uint32_t m_clsMode = 0;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_readyResults{0};
    std::atomic<uint32_t> m_updateId{0};

    // Written by the thread only while it runs.
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint64_t m_totalCompressed = 0;
    std::vector<std::unique_ptr<tagZOT_PZIP_CATEGORY>> m_categories;
    std::unordered_map<std::string, tagZOT_PZIP_CATEGORY*> m_index;
    std::string m_label; // reused per file
};
