/*
 * Gives each distinct text the next position in a deque as its id, after a lookup shows it is new.
 * The index keys are views into the deque's strings, so a text must be stored before it is
 * indexed.
 */
#include "libkor/containers/ZOT_StringStor.h"

#include <new>

int ZOT_StringStor::AddString(const char* text, uint32_t* outId) {
    if (!text) return 0;
    if (FindString(text, outId)) return 1;
    if (m_texts.size() >= UINT32_MAX) return 0;
    uint32_t id = static_cast<uint32_t>(m_texts.size());
    try {
        m_texts.emplace_back(text);
        try {
            // The key views the stored copy, not the caller's text, which may go away.
            m_index.emplace(std::string_view(m_texts.back()), id);
        } catch (const std::bad_alloc&) {
            // Undoes the append, so no text is left without an index entry.
            m_texts.pop_back();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_dataLength += m_texts.back().size();
    if (outId) *outId = id;
    return 1;
}

int ZOT_StringStor::FindString(const char* text, uint32_t* outId) const {
    if (!text) return 0;
    auto found = m_index.find(std::string_view(text));
    if (found == m_index.end()) return 0;
    if (outId) *outId = found->second;
    return 1;
}

const char* ZOT_StringStor::GetString(uint32_t id) const {
    return id < m_texts.size() ? m_texts[id].c_str() : nullptr;
}

void ZOT_StringStor::Clear() {
    // The index goes first because its keys point into the texts.
    m_index.clear();
    m_texts.clear();
    m_dataLength = 0;
}
