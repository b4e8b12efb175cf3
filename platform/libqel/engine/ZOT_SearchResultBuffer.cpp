/*
 * Packs the results of one search thread into fixed blocks. Add writes the directory, name and
 * match texts through Append, puts their offsets into the record and copies the record in last.
 * Append gets its room from Reserve, and MakePresent prepares the pages before texts or records
 * are written. Offsets and record addresses stay valid until Clear or destruction, as blocks never
 * move.
 */
#include "libqel/engine/ZOT_SearchResultBuffer.h"

#include "libkor/system/ZOT_System.h"
#include "libqel/report/ZOT_SearchResult.h"

#include <cstring>
#include <new>

char* ZOT_SearchResultBuffer::MakePresent(char* ready, const char* end, char* limit) {
    if (end <= ready) return ready;
    const uintptr_t step = POPULATE_STEP;
    // Rounds up to the next multiple of the step, which must be a power of two for the mask to
    // work: an end at 0x12345 becomes 0x20000. Near the end of a block the rounded address can lie
    // outside the allocation, hence the cap.
    char* upto = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end) + step - 1) & ~(step - 1));
    if (upto > limit) upto = limit;
    ZOT_PopulateForWrite(ready, static_cast<size_t>(upto - ready));
    return upto;
}

bool ZOT_SearchResultBuffer::Reserve(size_t bytes) {
    // m_textUsed starts at TEXT_BLOCK and Clear puts it back there, so the next text fails this
    // test and gets a block while m_texts is empty.
    if (m_textUsed + bytes <= TEXT_BLOCK) return true;
    // The block number has the upper 12 bits of an offset, so the arena ends at 4096 blocks.
    if (bytes > TEXT_BLOCK || m_texts.size() >= (size_t{1} << (32 - TEXT_SHIFT))) return false;
    m_texts.push_back(std::unique_ptr<char[]>(new char[TEXT_BLOCK]));
    m_textUsed = 0;
    m_textReady = m_texts.back().get();
    return true;
}

uint32_t ZOT_SearchResultBuffer::Append(std::string_view text) {
    if (!Reserve(text.size() + 1)) return NONE;
    char* block = m_texts.back().get();
    char* at = block + m_textUsed;
    m_textReady = MakePresent(m_textReady, at + text.size() + 1, block + TEXT_BLOCK);
    memcpy(at, text.data(), text.size());
    at[text.size()] = 0;
    // Position 100 in the second block gives (1 << 20) + 100 = 1048676.
    uint32_t offset = (static_cast<uint32_t>(m_texts.size() - 1) << TEXT_SHIFT) + m_textUsed;
    m_textUsed += static_cast<uint32_t>(text.size() + 1);
    return offset;
}

int ZOT_SearchResultBuffer::Add(std::string_view dir, std::string_view name, tagZOT_FOUND_FILE facts,
                                const tagZOT_SEARCH_RESULT* match) {
    try {
        // Only the last directory is compared, so results in A, B and A again make three entries.
        if (m_dirs.empty() || m_dirs.back().length != dir.size() ||
            memcmp(TextAt(m_dirs.back().offset), dir.data(), dir.size()) != 0) {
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
            size_t idLength = strnlen(match->ruleId, sizeof(match->ruleId));
            size_t dataLength = strnlen(match->matchData, sizeof(match->matchData));
            // Both texts in one block: the data is found right behind the id.
            if (!Reserve(idLength + dataLength + 2)) return 0;
            facts.match = Append({match->ruleId, idLength});
            Append({match->matchData, dataLength});
        }
        if (m_count == NONE) return 0;
        if (m_count % RECORDS_PER_BLOCK == 0 && m_count / RECORDS_PER_BLOCK == m_records.size()) {
            m_records.push_back(
                std::unique_ptr<tagZOT_FOUND_FILE[]>(new tagZOT_FOUND_FILE[RECORDS_PER_BLOCK]));
            m_recordsReady = reinterpret_cast<char*>(m_records.back().get());
        }
        tagZOT_FOUND_FILE* block = m_records[m_count / RECORDS_PER_BLOCK].get();
        tagZOT_FOUND_FILE* record = block + m_count % RECORDS_PER_BLOCK;
        m_recordsReady = MakePresent(m_recordsReady, reinterpret_cast<const char*>(record + 1),
                                     reinterpret_cast<char*>(block + RECORDS_PER_BLOCK));
        *record = facts;
        // Raised last: an Add that fails earlier leaves no visible record, at most unused texts
        // and a directory entry.
        ++m_count;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

const char* ZOT_SearchResultBuffer::GetMatchData(const tagZOT_FOUND_FILE& file) const {
    if (file.match == NONE) return "";
    const char* id = TextAt(file.match);
    return id + strlen(id) + 1;
}

void ZOT_SearchResultBuffer::Clear() {
    // Swapping with an empty temporary also frees the vector's own storage, which clear() would
    // keep.
    std::vector<std::unique_ptr<tagZOT_FOUND_FILE[]>>().swap(m_records);
    m_count = 0;
    std::vector<Dir>().swap(m_dirs);
    std::vector<std::unique_ptr<char[]>>().swap(m_texts);
    m_textUsed = TEXT_BLOCK;
    m_textReady = nullptr;
    m_recordsReady = nullptr;
}
