// QEL_ExportSink: buffered output to a replacing file or to a string list.
#include "libqel/export/QEL_ExportSink.h"

#include "libkor/containers/ZOT_StringList.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Collects an export's text in one buffer and passes it on to a file or, split into lines, to a
// string list. OpenFile or OpenList chooses the target and must come first; a Flush with neither
// fails with EBADF. The first write error is kept in m_error, after which Flush drops further text
// and Commit fails. Commit writes the rest and puts the file in place, while Discard gives the
// output up.
int QEL_ExportSink::OpenFile(const char* path, uint32_t* error) {
    m_buffer.reserve(FLUSH_SIZE + 64 * 1024);
    if (!path || !*path) {
        if (error) *error = EINVAL;
        return 0;
    }
    if (!m_file.Open(path)) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    return 1;
}

int QEL_ExportSink::OpenList(ZOT_StringList* list) {
    if (!list) return 0;
    m_list = list;
    // The extra 64 KiB equal one read step of CopyFrom, so a buffer just short of FLUSH_SIZE can
    // take a full step without growing.
    m_buffer.reserve(FLUSH_SIZE + 64 * 1024);
    return 1;
}

int QEL_ExportSink::Flush() {
    if (m_error) {
        m_buffer.clear();
        return 0;
    }
    if (m_list) return FlushLines(false);
    const int fd = m_file.GetFd();
    if (fd < 0) {
        m_error = EBADF;
        return 0;
    }
    const char* data = m_buffer.data();
    size_t left = m_buffer.size();
    while (left > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = static_cast<uint32_t>(errno);
            m_buffer.clear();
            return 0;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    m_written += m_buffer.size();
    m_buffer.clear();
    return 1;
}

int QEL_ExportSink::CopyFrom(int fd, uint32_t* error) {
    constexpr size_t kStep = 1 << 16;
    for (;;) {
        const size_t used = m_buffer.size();
        // Makes room to read straight into the buffer, then trims it to what arrived, so no filler
        // bytes remain after an error or the end.
        m_buffer.resize(used + kStep);
        const ssize_t n = read(fd, m_buffer.data() + used, kStep);
        m_buffer.resize(used + static_cast<size_t>(n > 0 ? n : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = static_cast<uint32_t>(errno);
            return 0;
        }
        // The tail may still be in the buffer here; Commit writes it.
        if (n == 0) return 1;
        if (!Flushed()) {
            if (error) *error = m_error;
            return 0;
        }
    }
}

int QEL_ExportSink::LandFile(const char* temp, const char* path, uint32_t* error) {
    const int in = open(temp, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    QEL_ExportSink sink;
    const int ok = sink.OpenFile(path, error) && sink.CopyFrom(in, error);
    close(in);
    if (!ok) {
        sink.Discard();
        return 0;
    }
    return sink.Commit(error);
}

int QEL_ExportSink::FlushLines(bool last) {
    // Joining the leftover first lets a line, or a "\r\n" pair, span two flushes. From "a\r\nb\nc"
    // the list gets "a" and "b", and "c" waits.
    m_partialLine.append(m_buffer);
    m_written += m_buffer.size();
    m_buffer.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = m_partialLine.find('\n', start);
        if (end == std::string::npos) break;
        size_t stop = end;
        if (stop > start && m_partialLine[stop - 1] == '\r') --stop;
        if (!m_list->AddString(m_partialLine.substr(start, stop - start).c_str())) {
            m_error = ENOMEM;
            return 0;
        }
        start = end + 1;
    }
    m_partialLine.erase(0, start);
    // Only Commit asks for this: the last line may lack a line end. Text that ends in one adds no
    // empty entry.
    if (last && !m_partialLine.empty()) {
        if (!m_list->AddString(m_partialLine.c_str())) {
            m_error = ENOMEM;
            return 0;
        }
        m_partialLine.clear();
    }
    return 1;
}

int QEL_ExportSink::Commit(uint32_t* error) {
    if (!m_error) {
        if (m_list)
            FlushLines(true);
        else
            Flush();
    }
    // The rename happens only when every write succeeded, so an incomplete file does not replace
    // the target.
    if (!m_error && !m_list) m_error = m_file.Commit();
    if (m_error) {
        if (error) *error = m_error;
        Discard();
        return 0;
    }
    return 1;
}

void QEL_ExportSink::Discard() {
    m_buffer.clear();
    m_partialLine.clear();
    // Lines already added to a list stay there; only text not yet handed on is dropped.
    if (!m_list) m_file.Discard();
}
