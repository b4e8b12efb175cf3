/*
 * Holds the running totals of one class and its own copy of the class name. Copying goes through
 * the assignment operator, which duplicates the name by SetClassName and takes over the counters
 * and pool pointer as they are.
 */
#include "libqel/classify/ZOT_ClsResultsClass.h"

#include "libkor/files/ZOT_FilePoolEx.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsClassName.h"

ZOT_ClsResultsClass::~ZOT_ClsResultsClass() {
    delete[] m_className;
}

ZOT_ClsResultsClass::ZOT_ClsResultsClass(const ZOT_ClsResultsClass& other) : ZOT_Object(other) {
    *this = other;
}

ZOT_ClsResultsClass& ZOT_ClsResultsClass::operator=(const ZOT_ClsResultsClass& other) {
    // Without this test, self-assignment would hand SetClassName the very text it is about to
    // free.
    if (this == &other) return *this;
    ZOT_Object::operator=(other);
    SetClassName(other.m_className);
    m_classId = other.m_classId;
    m_fileCount = other.m_fileCount;
    m_totalSize = other.m_totalSize;
    m_filterFiles = other.m_filterFiles;
    m_filterSpace = other.m_filterSpace;
    m_filePool = other.m_filePool;
    return *this;
}

int ZOT_ClsResultsClass::SetClassName(const char* text) {
    size_t length = 0;
    if (ZOT_ClsReplaceName(m_className, text, &length)) return 1;
    ZOT_GetReportFunction("ZOT_ClsResultsClass",
                          __LINE__)(5, "ZOT_ClsResultsClass::SetClassName: Cannot alloc %lu bytes of memory",
                                    static_cast<unsigned long>(length));
    return 0;
}

void ZOT_ClsResultsClass::MergeResults(const ZOT_ClsResultsClass* other) {
    if (!other) return;
    m_fileCount += other->m_fileCount;
    m_totalSize += other->m_totalSize;
}

int ZOT_ClsResultsClass::RemoveFile(int filtered, ZOT_ListItem<tagQEL_FILE_EX*>* item) {
    // Without its record the size to take off is unknown: refuse rather than guess.
    if (m_fileCount == 0 || !item || !item->GetData()) return 0;
    // Read before the item goes back to the pool, after which its record should no longer be
    // relied on.
    uint64_t size = item->GetData()->size;
    --m_fileCount;
    // Stops at 0 instead of wrapping round: a total of 100 less a file of 150 gives 0.
    m_totalSize = m_totalSize > size ? m_totalSize - size : 0;
    if (filtered && m_filterFiles > 0) {
        --m_filterFiles;
        m_filterSpace = m_filterSpace > size ? m_filterSpace - size : 0;
    }
    if (m_filePool) m_filePool->RemoveFile(item);
    return 1;
}
