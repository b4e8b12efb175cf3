/*
 * Turns a stored result record into a file task by overwriting the one task the object owns. The
 * pointer Fill returns therefore shows the latest record only, and the next Fill replaces what it
 * holds.
 */
#include "libqel/classify/ZOT_ClsRecordTask.h"

#include "libqel/classify/ZOT_ClsModeEngine.h"

#include <cstring>

ZOT_ClsRecordTask::ZOT_ClsRecordTask() : m_task(std::make_unique<ZOT_FileTask>(ZOT_FILE_TASK_SCAN)) {}

ZOT_FileTask* ZOT_ClsRecordTask::Fill(const tagZOT_CLS_RECORD& record, const char* directory,
                                      const char* owner) {
    ZOT_FileTask* task = m_task.get();
    task->Reset(ZOT_FILE_TASK_SCAN);
    const char* dir = directory ? directory : "";
    const char* name = record.fileName ? record.fileName : "";
    // Directory and name joined in the full-name field itself: no temporary string per record.
    tagQEL_FILE_INFO* info = task->GetFileInfo();
    // Each length is cut so that the terminator lands at index PATH_SIZE - 1 at the latest; longer
    // paths are truncated. For "/a" and "b", at goes from 2 to 3 with the slash, and the
    // terminator goes to index 4. An empty directory gives "/b".
    size_t dirLength = strnlen(dir, ZOT_FileTask::PATH_SIZE - 1);
    memcpy(info->fullName, dir, dirLength);
    size_t at = dirLength;
    if (at == 0 || info->fullName[at - 1] != '/')
        if (at + 1 < ZOT_FileTask::PATH_SIZE) info->fullName[at++] = '/';
    size_t nameLength = strnlen(name, ZOT_FileTask::PATH_SIZE - 1 - at);
    memcpy(info->fullName + at, name, nameLength);
    info->fullName[at + nameLength] = 0;
    task->SetFileName(name);
    task->SetDirName(dir);
    task->SetScanRoot(dir);
    task->SetSize(record.size);
    task->SetSizeOnDisk(record.size);
    task->SetFileDate(record.times[0], record.times[1], record.times[2]);
    task->SetAttributes(record.attributes);
    task->SetUserName(owner ? owner : "");
    task->ExtractFileExtension();
    task->SetStatus(1);
    task->SetStatusCode(1);
    task->SetScanMode(1);
    task->SetHardLinks(1);
    task->SetDirectScan(1);
    task->SetActionId(ZOT_FileTask::NO_ACTION);
    return task;
}
