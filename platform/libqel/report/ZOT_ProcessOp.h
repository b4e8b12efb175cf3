// ZOT_ProcessOp: one logged operation (an error) of a process: date, time, object name, description.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <memory>

// The name and description are heap texts owned by the record; a copy duplicates them.
class ZOT_ProcessOp : public ZOT_Object {
public:
    static constexpr uint32_t DATE_SIZE = 12;
    static constexpr uint32_t TIME_SIZE = 12;

    ZOT_ProcessOp() = default;
    ZOT_ProcessOp(const ZOT_ProcessOp& other);
    ZOT_ProcessOp& operator=(const ZOT_ProcessOp& other);
    ~ZOT_ProcessOp() override = default;

    [[nodiscard]] const char* GetDate() const { return m_date; }
    // Bounded copies (at most 11 bytes); null gives "".
    void SetDate(const char* date);
    [[nodiscard]] const char* GetTime() const { return m_time; }
    void SetTime(const char* time);

    // The texts, or "" when none is set.
    [[nodiscard]] const char* GetName() const { return m_name ? m_name.get() : ""; }
    [[nodiscard]] const char* GetDescription() const { return m_description ? m_description.get() : ""; }
    [[nodiscard]] bool HasName() const { return m_name != nullptr; }
    [[nodiscard]] bool HasDescription() const { return m_description != nullptr; }

    // Replaces the name by a heap copy of text; a null or empty text leaves no name. With mask non-zero
    // every ASCII letter of the copy becomes 'X' (digits, punctuation and other bytes stay), so a log
    // can be shown without revealing names. 0 when the copy could not be allocated (logged; no name).
    int SetName(const char* text, int mask = 0);
    // The same without masking.
    int SetDescription(const char* text);

private:
    char m_date[DATE_SIZE] = {};
    char m_time[TIME_SIZE] = {};
    std::unique_ptr<char[]> m_name;
    std::unique_ptr<char[]> m_description;
};
