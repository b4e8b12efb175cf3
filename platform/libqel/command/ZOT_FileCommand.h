// ZOT_FileCommand: what the copy, delete and classify commands share: a plain field record F (holding
// perfMode, fileDelay and blockDelay), an input list, the pacing presets, deep copies and field I/O.
// F lists its fields, in their serialized order, in a static Visit(visitor, record), and gives the
// file delay of the medium mode as kMediumFileDelay.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/command/ZOT_FileCommandFields.h"

#include <cstdint>

template <class F> class ZOT_FileCommand : public QEL_Command {
public:
    using Fields = F;

    // Mode 1 (MEDIUM): file delay kMediumFileDelay, block delay 1; mode 2 (LOW): 50 and 20; any other:
    // 0 and 0. The mode itself is stored as given.
    void SetPerfMode(uint32_t mode) override {
        m_f.perfMode = mode;
        m_f.fileDelay = mode == QEL_PERF_MEDIUM ? F::kMediumFileDelay : mode == QEL_PERF_LOW ? 50 : 0;
        m_f.blockDelay = mode == QEL_PERF_MEDIUM ? 1 : mode == QEL_PERF_LOW ? 20 : 0;
    }
    [[nodiscard]] uint32_t GetPerfMode() const override { return m_f.perfMode; }
    [[nodiscard]] uint32_t GetFileDelay() const override { return m_f.fileDelay; }
    [[nodiscard]] uint32_t GetBlockDelay() const override { return m_f.blockDelay; }
    void SetFileDelay(uint32_t delay) { m_f.fileDelay = delay; }
    void SetBlockDelay(uint32_t delay) { m_f.blockDelay = delay; }

    [[nodiscard]] ZOT_List<uint32_t>* GetInputs() { return &m_inputs; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetInputs() const { return &m_inputs; }
    // Appends a directory input (type 0, the path as item name, no item id); 0 when memory runs out.
    int AddInputDir(const char* path) { return m_inputs.AddItemToTail(0u, path); }

    // Base fields, then every field of the record and "Inputs" (one child per input).
    int Serialize(ZOT_ConfigObj* obj) override {
        return WriteFields(obj) && zot_cmd::WriteInputs(obj, m_inputs);
    }
    // Absent fields keep their values; 0 when one is malformed (the record and inputs unchanged).
    int Deserialize(ZOT_ConfigObj* obj) override {
        Fields f;
        if (!ReadFields(obj, &f)) return 0;
        ZOT_List<uint32_t> inputs;
        bool present = false;
        if (!zot_cmd::ReadInputs(obj, &inputs, &present) || !QEL_Command::Deserialize(obj)) return 0;
        m_f = f;
        return present ? zot_cmd::CopyInputs(&m_inputs, inputs) : 1;
    }

protected:
    explicit ZOT_FileCommand(QEL_ConfigUser* userOptions) : QEL_Command(userOptions) {}

    // Deep copy of the base fields and inputs of other (invalid when one fails) and its record.
    void CopyFrom(const ZOT_FileCommand& other) {
        if (!CopyBase(&other) || !zot_cmd::CopyInputs(&m_inputs, other.m_inputs)) SetValid(0);
        m_f = other.m_f;
    }
    // The base fields, then the record's.
    int WriteFields(ZOT_ConfigObj* obj) {
        if (!obj || !QEL_Command::Serialize(obj)) return 0;
        zot_cmd::Writer w{obj};
        F::Visit(w, m_f);
        return w.ok;
    }
    // The record as read from obj into *f (fields absent from obj keep this command's values).
    int ReadFields(const ZOT_ConfigObj* obj, F* f) const {
        if (!obj) return 0;
        *f = m_f;
        zot_cmd::Reader r{obj};
        F::Visit(r, *f);
        return r.ok;
    }

    F m_f;
    ZOT_List<uint32_t> m_inputs;
};
