// ZOT_EmailOptions: how a command's report is e-mailed — subject, format and option flags.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_ConfigObj;

// A plain record (copyable: fixed fields only).
class ZOT_EmailOptions : public ZOT_Object {
public:
    // Report formats an e-mail can carry by default: HTML, text, PDF, Excel and JSON.
    static constexpr uint32_t DEFAULT_SUPPORTED_FORMATS =
        (1u << 0) | (1u << 1) | (1u << 6) | (1u << 9) | (1u << 14);

    ZOT_EmailOptions() = default;

    [[nodiscard]] const char* GetSubject() const { return m_subject; }
    // Bounded copy; 0 when the subject was cut to 259 bytes.
    int SetSubject(const char* subject);
    [[nodiscard]] uint32_t GetFormat() const { return m_format; }
    void SetFormat(uint32_t format) { m_format = format; }
    [[nodiscard]] uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    [[nodiscard]] uint32_t GetSupportedFlags() const { return m_supportedFlags; }
    void SetSupportedFlags(uint32_t flags) { m_supportedFlags = flags; }
    [[nodiscard]] uint32_t GetSupportedFormats() const { return m_supportedFormats; }
    void SetSupportedFormats(uint32_t formats) { m_supportedFormats = formats; }

    // Nonzero when the format's bit is set; 0 for codes of 32 and above.
    [[nodiscard]] uint32_t IsFormatSupported(uint32_t format) const {
        return format < 32 ? m_supportedFormats & (1u << format) : 0;
    }

    int Serialize(ZOT_ConfigObj* obj) const;
    // Fields absent from obj keep their values; 0 (record unchanged) when one is malformed.
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    char m_subject[260] = {};
    uint32_t m_format = 0;
    uint32_t m_flags = 0;
    uint32_t m_supportedFlags = 0;
    uint32_t m_supportedFormats = DEFAULT_SUPPORTED_FORMATS;
};
