/*
 * Collects the errors of a process in an owned list guarded by one mutex, and copies, stores,
 * loads or prints them. Entries are built before the lock is taken and then inserted, either at
 * the tail or behind the leading ones at the head. Methods ending in Locked expect the caller to
 * hold the mutex. Each change to the list must also refresh the atomic count, which readers use
 * without locking.
 */
#include "libqel/report/ZOT_ProcessLog.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/base/QEL_FieldReader.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// Replaces control bytes one for one, so "a\nb" becomes "a?b" and the length stays the same. The
// text must not be null.
void AppendClean(std::string& line, const char* text) {
    for (const char* p = text; *p; ++p) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would turn into '?', which would ruin UTF-8 names.
        unsigned char c = static_cast<unsigned char>(*p);
        line.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
}

} // namespace

ZOT_ProcessLog::ZOT_ProcessLog(QEL_Config* config, QEL_ConfigUser* userConfig)
    : m_config(config), m_userConfig(userConfig) {
    // The log counts as valid only if its mutex could be set up.
    SetValid(m_lock.IsValid());
}

ZOT_ProcessLog::~ZOT_ProcessLog() {
    // No lock is taken: by now no other thread may be using the log.
    ClearLocked();
}

// The list, the count and the number of leading entries must be reset together; a leftover
// m_leading would place the next leading entry at a wrong position.
void ZOT_ProcessLog::ClearLocked() {
    m_ops.ClearAll();
    m_count.store(0, std::memory_order_relaxed);
    m_leading = 0;
}

// Takes ownership in every case: an operation that cannot be added is deleted here, so callers
// must not touch it after a 0.
int ZOT_ProcessLog::AppendLocked(ZOT_ProcessOp* op) {
    if (!m_ops.AddItemToTail(op)) {
        delete op;
        return 0;
    }
    // Relaxed order is enough because the count stands alone; whoever reads the entries themselves
    // takes the lock.
    m_count.store(m_ops.Count(), std::memory_order_relaxed);
    return 1;
}

void ZOT_ProcessLog::Clear() {
    ZOT_MutexLock lock(m_lock);
    ClearLocked();
}

// Needs no lock, as it touches no member. The date and time are those of this call, not of the
// later insertion. A name or description that cannot be stored also gives null.
std::unique_ptr<ZOT_ProcessOp> ZOT_ProcessLog::MakeOperation(const char* name, const char* description,
                                                             int mask) {
    std::unique_ptr<ZOT_ProcessOp> op(new (std::nothrow) ZOT_ProcessOp());
    if (!op) {
        ZOT_REPORT(5, "Cannot alloc %zu bytes of memory - %d", sizeof(ZOT_ProcessOp), ENOMEM);
        return nullptr;
    }
    char text[64];
    ZOT_GetDateString(text, sizeof(text));
    op->SetDate(text);
    ZOT_GetTimeString(text, sizeof(text));
    op->SetTime(text);
    if (!op->SetName(name, mask) || !op->SetDescription(description)) return nullptr;
    return op;
}

int ZOT_ProcessLog::AddOperation(const char* name, const char* description, int mask) {
    std::unique_ptr<ZOT_ProcessOp> op = MakeOperation(name, description, mask);
    return op ? AddOperation(op.release()) : 0;
}

int ZOT_ProcessLog::AddLeadingOperation(const char* name, const char* description) {
    std::unique_ptr<ZOT_ProcessOp> op = MakeOperation(name, description, 0);
    if (!op) return 0;
    ZOT_MutexLock lock(m_lock);
    // m_leading is both the number of leading entries and the position behind the last of them.
    // With A leading and x ordinary the list is A, x; a new leading B goes to position 1 and gives
    // A, B, x.
    if (!m_ops.AddItemByPos(op.get(), m_leading)) return 0;
    op.release();
    ++m_leading;
    m_count.store(m_ops.Count(), std::memory_order_relaxed);
    return 1;
}

int ZOT_ProcessLog::AddOperation(ZOT_ProcessOp* op) {
    if (!op) return 0;
    ZOT_MutexLock lock(m_lock);
    return AppendLocked(op);
}

int ZOT_ProcessLog::SetContent(ZOT_ProcessLog& other) {
    if (&other == this) return 1;
    // Copy under the source's lock first, then swap in under ours: never both locks at once.
    QEL_OwnedList<ZOT_ProcessOp> copies;
    int ok = 1;
    uint32_t leading = 0;
    {
        ZOT_MutexLock lock(other.m_lock);
        leading = other.m_leading;
        for (auto* item = other.m_ops.GetHead(); item && ok; item = item->GetNext()) {
            ZOT_ProcessOp* copy = new (std::nothrow) ZOT_ProcessOp(*item->GetData());
            // A copy constructor cannot return an error, so a text lost while copying is detected
            // by comparing which texts are present.
            if (!copy || copy->HasName() != item->GetData()->HasName() ||
                copy->HasDescription() != item->GetData()->HasDescription() || !copies.AddItemToTail(copy)) {
                delete copy;
                ok = 0;
            }
        }
    }
    if (!ok) {
        ZOT_REPORT(5, "ZOT_ProcessLog::SetContent: cannot copy the process log");
        return 0;
    }
    ZOT_MutexLock lock(m_lock);
    ClearLocked();
    while (auto* item = copies.GetHead()) {
        ZOT_ProcessOp* op = item->GetData();
        // The item is emptied before it is deleted, so that the list does not delete the operation
        // along with it; from here on op belongs to AppendLocked.
        item->SetData(nullptr);
        copies.DeleteListItem(item);
        if (!AppendLocked(op)) ok = 0;
    }
    // Taken over only when every entry arrived, since the number must match the entries at the
    // head. Otherwise it stays 0 from ClearLocked.
    if (ok) m_leading = leading;
    return ok;
}

int ZOT_ProcessLog::Serialize(ZOT_ConfigObj* object) {
    if (!object) return 0;
    ZOT_MutexLock lock(m_lock);
    if (!object->AddField("ErrorCount", m_ops.Count())) return 0;
    uint32_t index = 0;
    for (auto* item = m_ops.GetHead(); item; item = item->GetNext(), ++index) {
        const ZOT_ProcessOp* op = item->GetData();
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, index);
        ZOT_ConfigObj* child = object->AddConfigObj(name);
        if (!child || !child->AddField("Date", op->GetDate()) || !child->AddField("Time", op->GetTime()))
            return 0;
        // Name and description are written only when set, so a reader can tell an absent text from
        // an empty one.
        if (op->HasName() && !child->AddField("Name", op->GetName())) return 0;
        if (op->HasDescription() && !child->AddField("Description", op->GetDescription())) return 0;
    }
    return 1;
}

int ZOT_ProcessLog::Deserialize(const ZOT_ConfigObj* object) {
    if (!object) return 0;
    ZOT_MutexLock lock(m_lock);
    ClearLocked();
    for (ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        // This also passes over "ErrorCount", which is a plain field; the count is rebuilt from
        // the entries appended.
        if (!field->IsConfigObj()) continue;
        const ZOT_ConfigObj* child = static_cast<const ZOT_ConfigObj*>(field);
        QEL_FieldReader reader(child, "ZOT_ProcessLog::Deserialize");
        std::unique_ptr<ZOT_ProcessOp> op(new (std::nothrow) ZOT_ProcessOp());
        if (!op) return 0;
        op->SetDate(reader.Text("Date"));
        op->SetTime(reader.Text("Time"));
        if (!op->SetName(reader.Text("Name")) || !op->SetDescription(reader.Text("Description"))) return 0;
        if (!AppendLocked(op.release())) return 0;
    }
    return 1;
}

int ZOT_ProcessLog::SaveTextReport(const char* path, uint32_t* error) {
    if (!path || !*path) {
        if (error) *error = EINVAL;
        return 0;
    }
    // The whole text is built in memory under the lock and written after it is released, so a slow
    // disk does not hold up threads that log. The count in the first line therefore matches the
    // lines below it.
    std::string text;
    {
        ZOT_MutexLock lock(m_lock);
        text = "Errors: " + std::to_string(m_ops.Count()) + "\r\n";
        for (auto* item = m_ops.GetHead(); item; item = item->GetNext()) {
            const ZOT_ProcessOp* op = item->GetData();
            AppendClean(text, op->GetDate());
            text += ' ';
            AppendClean(text, op->GetTime());
            text += ' ';
            AppendClean(text, op->GetName());
            if (op->HasDescription()) {
                text += " - ";
                AppendClean(text, op->GetDescription());
            }
            text += "\r\n";
        }
    }
    // O_NOFOLLOW checks only the last part of the path; links in parent directories are still
    // followed. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Saved at once, because the calls made for the report may change errno.
        int code = errno;
        ZOT_REPORT(5, "ZOT_ProcessLog::SaveTextReport: cannot create file - %s: %s (ERR:%d)", path,
                   ZOT_GetErrorText(static_cast<uint32_t>(code)).c_str(), code);
        if (error) *error = static_cast<uint32_t>(code);
        return 0;
    }
    bool written = ZOT_WriteAll(fd, text.data(), text.size()) != 0;
    int code = written ? 0 : errno;
    // Closing can be the first point where a delayed write error shows up, so it counts as a
    // failure too. If writing had already failed, the earlier error code is kept.
    if (close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        ZOT_REPORT(5, "ZOT_ProcessLog::SaveTextReport: cannot write file - %s: %s (ERR:%d)", path,
                   ZOT_GetErrorText(static_cast<uint32_t>(code)).c_str(), code);
        if (error) *error = static_cast<uint32_t>(code);
        return 0;
    }
    return 1;
}
