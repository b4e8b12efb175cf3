// ZOT_LogOptions: the settings of one log file (error, task or message log): mode, format, history.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_ConfigObj;

class ZOT_LogOptions : public ZOT_Object {
public:
    ZOT_LogOptions() = default;

    [[nodiscard]] uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    // A report format code (0 HTML, 1 text, 2 CSV, 5 XML, 6 PDF, ...).
    [[nodiscard]] uint32_t GetFormat() const { return m_format; }
    void SetFormat(uint32_t format) { m_format = format; }
    [[nodiscard]] uint32_t GetHistory() const { return m_history; }
    void SetHistory(uint32_t history) { m_history = history; }

    // The log file's extension: "html", "txt", "csv", "xml", "pdf"; "txt" for every other format.
    [[nodiscard]] const char* GetFileExtension() const { return GetFileExtension(m_format); }
    [[nodiscard]] static const char* GetFileExtension(uint32_t format);

    // Fields "Mode", "Format", "History".
    int Serialize(ZOT_ConfigObj* object) const;
    int Deserialize(const ZOT_ConfigObj* object);

    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("Mode", self.m_mode);
        v.Field("Format", self.m_format);
        v.Field("History", self.m_history);
    }

private:
    uint32_t m_mode = 0;
    uint32_t m_format = 0;
    uint32_t m_history = 0;
};
