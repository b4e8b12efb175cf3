// Test helpers for records with a VisitFields list: dump every field as text, fill every field with a
// distinct value, so round trips can be checked field for field.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using QelFieldList = std::vector<std::pair<std::string, std::string>>;

// Collects (name, value text) of every field in list order.
struct QelFieldDump {
    QelFieldList fields;
    void Field(const char* name, uint32_t v) { fields.emplace_back(name, "u" + std::to_string(v)); }
    void Field(const char* name, int32_t v) { fields.emplace_back(name, "i" + std::to_string(v)); }
    void Field(const char* name, uint64_t v) { fields.emplace_back(name, "U" + std::to_string(v)); }
    void Field(const char* name, double v) {
        char text[64];
        snprintf(text, sizeof(text), "d%.17g", v);
        fields.emplace_back(name, text);
    }
    template <size_t N> void Field(const char* name, const char (&text)[N]) {
        fields.emplace_back(name, "t" + std::string(text, strnlen(text, N)));
    }
};

// Gives every field its own value: numbers far from their defaults (and beyond 32 bits where they
// can), texts with XML/escaping characters, bytes 0x01 and 0xFF, and as long as the array allows.
struct QelFieldFiller {
    uint32_t n = 0;
    void Field(const char*, uint32_t& v) { v = 0xF0000000u + ++n; }
    void Field(const char*, int32_t& v) { v = -1000 - static_cast<int32_t>(++n); }
    void Field(const char*, uint64_t& v) { v = 0x123456789ull * 1000 + ++n; }
    void Field(const char*, double& v) { v = 1234.5678901234567 + ++n; }
    template <size_t N> void Field(const char*, char (&text)[N]) {
        std::string value = "f" + std::to_string(++n) + " & <x> 'q' \"d\" \x01\xff \xc3\xa9";
        while (value.size() < N - 1)
            value += static_cast<char>('a' + value.size() % 26);
        memcpy(text, value.data(), N - 1);
        text[N - 1] = 0;
    }
};

template <class R> QelFieldList QelDumpFields(const R& record) {
    QelFieldDump dump;
    R::VisitFields(dump, record);
    return dump.fields;
}

template <class R> void QelFillFields(R& record) {
    QelFieldFiller filler;
    R::VisitFields(filler, record);
}
