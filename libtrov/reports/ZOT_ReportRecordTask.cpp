/*
 * Turns a stored result record into a file task by copying its fields and looking up its owner and
 * directory in m_source. Each Fill refills the same m_task.
 */
#include "libtrov/reports/ZOT_ReportRecordTask.h"

#include "libqel/classify/ZOT_ClsModeEngine.h"
#include "libqel/report/ZOT_FileFindResult.h"

ZOT_FileTask* ZOT_ReportRecordTask::Fill(const tagZOT_FILE_FIND_RESULT& record, const char** owner) {
    tagZOT_CLS_RECORD facts{};
    facts.fileName = record.fileName;
    facts.pathId = record.pathId;
    facts.ownerId = record.ownerId;
    facts.attributes = record.attributes;
    facts.size = record.size;
    facts.times[0] = record.fileDate.creationTime;
    facts.times[1] = record.fileDate.lastWriteTime;
    facts.times[2] = record.fileDate.lastAccessTime;
    const char* ownerName = m_source.GetOwnerName(record.ownerId);
    // Replaced before it is handed out, so the caller's owner is not null.
    if (!ownerName) ownerName = "Unknown";
    if (owner) *owner = ownerName;
    return m_task.Fill(facts, m_source.GetDirectory(record.pathId), ownerName);
}
