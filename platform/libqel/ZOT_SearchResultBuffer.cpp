/*
 * Packs found files into three vectors: fixed-size records, directory entries and one character
 * arena for the texts. Add copies texts through Append and records their offsets, which the
 * getters turn back into pointers. Offsets stay right when the arena grows and moves.
 */
#include "ZOT_SearchResultBuffer.h"

#include "ZOT_SearchResult.h"

#include <cstring>
#include <new>

uint32_t ZOT_SearchResultBuffer::Append(std::string_view text) {
    size_t at = m_text.size();
    // Offsets are 32-bit; the NUL keeps every text usable as a C string.
    if (at + text.size() + 1 >= NONE) return NONE;
    m_text.insert(m_text.end(), text.begin(), text.end());
    m_text.push_back(0);
    return static_cast<uint32_t>(at);
}

int ZOT_SearchResultBuffer::Add(std::string_view dir, std::string_view name, tagZOT_FOUND_FILE facts,
                                const tagZOT_SEARCH_RESULT* match) {
    try {
        // Only the latest directory is compared, so results from /a, /a, /b, /a make three
        // entries.
        if (m_dirs.empty() || m_dirs.back().length != dir.size() ||
            memcmp(m_text.data() + m_dirs.back().offset, dir.data(), dir.size()) != 0) {
            uint32_t offset = Append(dir);
            if (offset == NONE) return 0;
            m_dirs.push_back({offset, static_cast<uint32_t>(dir.size())});
        }
        facts.dir = static_cast<uint32_t>(m_dirs.size() - 1);
        facts.name = Append(name);
        if (facts.name == NONE) return 0;
        facts.nameLength = static_cast<uint32_t>(name.size());
        facts.match = NONE;
        if (match) {
            // strnlen stops at the end of the field even when no NUL is found there.
            size_t idLength = strnlen(match->ruleId, sizeof(match->ruleId));
            size_t dataLength = strnlen(match->matchData, sizeof(match->matchData));
            // Id and data must be appended back to back, since GetMatchData steps over the id's
            // NUL to reach the data.
            facts.match = Append({match->ruleId, idLength});
            if (facts.match == NONE || Append({match->matchData, dataLength}) == NONE) return 0;
        }
        m_files.push_back(facts);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

const char* ZOT_SearchResultBuffer::GetMatchData(const tagZOT_FOUND_FILE& file) const {
    if (file.match == NONE) return "";
    const char* id = m_text.data() + file.match;
    return id + strlen(id) + 1;
}

// Swapping with empty vectors releases the storage, where clear() would keep the capacity.
void ZOT_SearchResultBuffer::Clear() {
    std::vector<tagZOT_FOUND_FILE>().swap(m_files);
    std::vector<Dir>().swap(m_dirs);
    std::vector<char>().swap(m_text);
}
