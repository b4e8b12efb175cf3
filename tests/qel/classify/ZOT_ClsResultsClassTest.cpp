/*
 * Drives the removal of a file from a class through a table of starting totals and expected
 * outcomes. A recording pool takes the place of a working one, so the test can see whether the
 * list item was handed back. Each case builds a fresh pool, class and list, sets the totals
 * directly, removes one item and compares counts, sizes and the pool's record; a last part removes
 * a file from a class that has no pool.
 */
#include "libqel/classify/ZOT_ClsResultsClass.h"
#include "libkor/files/ZOT_FilePoolEx.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A file pool that only records the items handed back to it.
class RecordingPool : public ZOT_FilePoolEx {
public:
    std::vector<void*> removed;

    int Init() override { return 1; }
    int ClearAll() override { return 1; }
    int AddFile(const void*, void**) override { return 0; }
    uint32_t GetFileCount() const override { return 0; }
    void* GetFirstFile() const override { return nullptr; }
    void* GetNextFile(void*) const override { return nullptr; }
    // Keeps the pointer without reading or freeing it, so it can be compared with the item that
    // its list still holds.
    int RemoveFile(void* item) override {
        removed.push_back(item);
        return 1;
    }
    const void* GetFileRecord(void*) const override { return nullptr; }
    uint64_t GetAllocatedLength() const override { return 0; }
};

} // namespace

TEST(ZOT_ClsResultsClass, RemoveFileHandsTheItemToThePool) {
    struct Case {
        const char* what;
        uint32_t files;
        uint64_t size;
        uint32_t filterFiles;
        int filtered;
        bool withRecord;
        int result;
        uint32_t filesAfter;
        uint64_t sizeAfter;
        uint32_t filterFilesAfter;
        uint64_t filterSpaceAfter;
        bool handedBack;
    };
    // With a total of 10 and a file of 30 bytes, the unsigned subtraction has to stop at 0 instead
    // of wrapping.
    const Case cases[] = {
        {"empty class: refused, pool untouched", 0, 100, 0, 1, true, 0, 0, 100, 0, 50, false},
        {"filtered file with filtered count left", 3, 100, 2, 1, true, 1, 2, 70, 1, 20, true},
        {"filtered file, no filtered count left", 3, 100, 0, 1, true, 1, 2, 70, 0, 50, true},
        {"unfiltered file keeps the filter totals", 3, 100, 2, 0, true, 1, 2, 70, 2, 50, true},
        {"size larger than the total stops at 0", 1, 10, 1, 1, true, 1, 0, 0, 0, 20, true},
        {"item without a record: refused", 3, 100, 2, 1, false, 0, 3, 100, 2, 50, false},
    };
    for (const Case& c : cases) {
        RecordingPool pool;
        ZOT_ClsResultsClass cls;
        cls.SetFilePool(&pool);
        cls.SetFileCount(c.files);
        cls.SetTotalSize(c.size);
        cls.SetFilterFiles(c.filterFiles);
        // A removal that is charged to the filter leaves 50 - 30 = 20; otherwise 50 stays.
        cls.SetFilterSpace(50);
        ZOT_List<tagQEL_FILE_EX*> files;
        tagQEL_FILE_EX file{};
        file.fileName = "f";
        file.size = 30;
        ZOT_ListItem<tagQEL_FILE_EX*>* item = nullptr;
        ASSERT_EQ(files.AddItemToTail(c.withRecord ? &file : nullptr, "f", &item), 1);
        EXPECT_EQ(cls.RemoveFile(c.filtered, item), c.result) << c.what;
        EXPECT_EQ(cls.GetFileCount(), c.filesAfter) << c.what;
        EXPECT_EQ(cls.GetTotalSize(), c.sizeAfter) << c.what;
        EXPECT_EQ(cls.GetFilterFiles(), c.filterFilesAfter) << c.what;
        EXPECT_EQ(cls.GetFilterSpace(), c.filterSpaceAfter) << c.what;
        // The pool must get the list item itself, not the file record, once on success and not at
        // all on a refusal.
        EXPECT_EQ(pool.removed, c.handedBack ? std::vector<void*>{item} : std::vector<void*>{}) << c.what;
    }
    // A class without a pool still keeps its counts right.
    ZOT_ClsResultsClass alone;
    alone.AddFile(30);
    ZOT_List<tagQEL_FILE_EX*> files;
    tagQEL_FILE_EX file{};
    file.size = 30;
    ZOT_ListItem<tagQEL_FILE_EX*>* item = nullptr;
    ASSERT_EQ(files.AddItemToTail(&file, "f", &item), 1);
    EXPECT_EQ(alone.RemoveFile(0, item), 1);
    EXPECT_EQ(alone.GetFileCount(), 0u);
    EXPECT_EQ(alone.GetTotalSize(), 0u);
}
