// ZOT_StringStor: a store that keeps each distinct text once and finds it by text or by id.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

// Ids count up from 0 in the order texts were first added; texts and ids stay valid until Clear or
// destruction. Comparison is exact (case-sensitive, byte-wise). Not thread-safe; not copied.
class ZOT_StringStor : public ZOT_Object {
public:
    ZOT_StringStor() = default;
    ~ZOT_StringStor() override = default;
    ZOT_StringStor(const ZOT_StringStor&) = delete;
    ZOT_StringStor& operator=(const ZOT_StringStor&) = delete;

    // 1 and the text's id, storing a copy when the text is new; 0 for a null text or when memory
    // runs out.
    int AddString(const char* text, uint32_t* outId);
    // 1 and the id when the text is stored, else 0 (out id untouched).
    int FindString(const char* text, uint32_t* outId) const;
    // The stored text of the id, or null for an unknown id.
    [[nodiscard]] const char* GetString(uint32_t id) const;

    [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(m_texts.size()); }
    // Bytes of all stored texts (terminators not counted).
    [[nodiscard]] uint64_t GetDataLength() const { return m_dataLength; }
    void Clear();

private:
    std::deque<std::string> m_texts; // by id; a deque never moves its elements
    std::unordered_map<std::string_view, uint32_t> m_index;
    uint64_t m_dataLength = 0;
};
