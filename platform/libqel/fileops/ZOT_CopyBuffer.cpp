/*
 * Provides one block of raw memory for copying, aligned on request, and clears the copy state kept
 * beside it. Reset leaves the block and its length alone, so it can be used again.
 */
#include "libqel/fileops/ZOT_CopyBuffer.h"

#include <cstdlib>
#include <new>

void ZOT_CopyBuffer::Free::operator()(unsigned char* p) const { free(p); }

ZOT_CopyBuffer::ZOT_CopyBuffer(uint32_t length, uint32_t alignment) : m_bufferLength(length ? length : 1) {
    void* p = nullptr;
    // posix_memalign wants a multiple of sizeof(void*); smaller alignments need nothing special.
    if (alignment >= sizeof(void*) && (alignment & (alignment - 1)) == 0) {
        if (posix_memalign(&p, alignment, m_bufferLength) != 0) p = nullptr;
    } else {
        p = malloc(m_bufferLength);
    }
    // Length 0 was raised to 1, so null means a failed allocation.
    if (!p) throw std::bad_alloc();
    m_storage.reset(static_cast<unsigned char*>(p));
    m_data = m_storage.get();
}

void ZOT_CopyBuffer::Reset() {
    m_command = 0;
    m_activeLength = 0;
    m_firstBuffer = m_lastBuffer = m_firstTask = m_lastTask = 0;
    m_taskId = 0;
    m_task = nullptr;
    m_destFileName[0] = '\0';
    m_destFile = -1;
    m_filePosition = 0;
}
