// ZOT_FileCommandFields: shared helpers of the copy, delete and classify commands (inputs, field I/O).
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>
#include <cstring>
#include <string>

// Input lists: one item per input, the item's value the input type (0 a directory), its name the
// path. Copies are deep (new items with copied names).
namespace zot_cmd {

inline int CopyInputs(ZOT_List<uint32_t>* to, const ZOT_List<uint32_t>& from) {
    ZOT_List<uint32_t> fresh;
    for (auto* item = from.GetHead(); item; item = item->GetNext())
        if (!fresh.AddItemToTail(item->GetData(), item->GetName(), item->GetId())) return 0;
    to->Clear();
    for (auto* item = fresh.GetHead(); item; item = item->GetNext())
        if (!to->AddItemToTail(item->GetData(), item->GetName(), item->GetId())) return 0;
    to->SetNextItemId(from.GetNextItemId());
    return 1;
}

inline int CountInputs(const ZOT_List<uint32_t>& inputs, uint32_t* dirs, uint32_t* others) {
    uint32_t d = 0, o = 0;
    for (auto* item = inputs.GetHead(); item; item = item->GetNext())
        (item->GetData() == 0 ? d : o)++;
    if (dirs) *dirs = d;
    if (others) *others = o;
    return 1;
}

// Writes the inputs as a child object "Inputs" holding one child per input ("Type", "Path").
inline int WriteInputs(ZOT_ConfigObj* obj, const ZOT_List<uint32_t>& inputs) {
    ZOT_ConfigObj* list = obj->AddConfigObj("Inputs");
    if (!list) return 0;
    uint32_t n = 0;
    for (auto* item = inputs.GetHead(); item; item = item->GetNext(), ++n) {
        ZOT_ConfigObj* input = list->AddConfigObj(std::to_string(n).c_str());
        if (!input || !input->AddField("Type", item->GetData()) ||
            !input->AddField("Path", item->GetName() ? item->GetName() : ""))
            return 0;
    }
    return 1;
}

// Reads inputs written by WriteInputs; *present tells whether obj had any "Inputs" at all.
inline int ReadInputs(const ZOT_ConfigObj* obj, ZOT_List<uint32_t>* inputs, bool* present) {
    inputs->Clear();
    ZOT_ConfigObj* list = nullptr;
    *present = obj->GetField("Inputs", &list) != 0;
    if (!*present) return 1;
    for (ZOT_Field* f = list->GetHead(); f; f = f->GetNext()) {
        if (!f->IsConfigObj()) return 0;
        auto* input = static_cast<ZOT_ConfigObj*>(f);
        uint32_t type = 0;
        std::string path;
        if (!input->GetField("Type", &type) || !input->GetField("Path", &path)) return 0;
        if (!inputs->AddItemToTail(type, path.c_str())) return 0;
    }
    return 1;
}

// Field visitors: one table of (name, member) per command drives writing and reading.
struct Writer {
    ZOT_ConfigObj* obj;
    int ok = 1;
    void Field(const char* name, uint32_t v) { ok &= obj->AddField(name, v) ? 1 : 0; }
    void Field(const char* name, int32_t v) { ok &= obj->AddField(name, v) ? 1 : 0; }
    void Field(const char* name, uint64_t v) { ok &= obj->AddField(name, v) ? 1 : 0; }
    template <size_t N> void Field(const char* name, const char (&v)[N]) {
        ok &= obj->AddField(name, v) ? 1 : 0;
    }
};

// A field that is absent keeps its value; one that is present must read completely (numbers in
// range, texts that fit), otherwise the whole read fails.
struct Reader {
    const ZOT_ConfigObj* obj;
    int ok = 1;
    template <class T> void Number(const char* name, T* v) {
        if (obj->IsFieldExists(name) && !obj->GetField(name, v)) ok = 0;
    }
    void Field(const char* name, uint32_t& v) { Number(name, &v); }
    void Field(const char* name, int32_t& v) { Number(name, &v); }
    void Field(const char* name, uint64_t& v) { Number(name, &v); }
    template <size_t N> void Field(const char* name, char (&v)[N]) {
        std::string text;
        if (!obj->IsFieldExists(name)) return;
        if (!obj->GetField(name, &text) || text.size() >= N || text.find('\0') != std::string::npos) {
            ok = 0;
            return;
        }
        memcpy(v, text.c_str(), text.size() + 1);
    }
};

} // namespace zot_cmd
