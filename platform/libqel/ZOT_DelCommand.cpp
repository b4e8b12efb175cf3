/*
 * Holds the options and input list of a delete job, with copying, pacing presets and storage in a
 * configuration object. Saving and loading run the same VisitFields list, and loading replaces the
 * options only after each reading step has succeeded.
 */
#include "ZOT_DelCommand.h"

#include "ZOT_FileCommandFields.h"

namespace {

// A new option must be added here as well as to Fields, or it is neither saved nor loaded.
template <class V, class F> void VisitFields(V& v, F& f) {
    v.Field("DeleteEmptyDirs", f.deleteEmptyDirs);
    v.Field("Wipe", f.wipe);
    v.Field("WipeMode", f.wipeMode);
    v.Field("MaxScanThreads", f.maxScanThreads);
    v.Field("DirScanMode", f.dirScanMode);
    v.Field("StreamCount", f.streamCount);
    v.Field("BlockDelay", f.blockDelay);
    v.Field("FileDelay", f.fileDelay);
    v.Field("PerfMode", f.perfMode);
}

} // namespace

ZOT_DelCommand::ZOT_DelCommand(QEL_ConfigUser* userOptions) : QEL_Command(userOptions) {}

ZOT_DelCommand::~ZOT_DelCommand() = default;

ZOT_DelCommand::ZOT_DelCommand(ZOT_DelCommand& other) : QEL_Command(other.GetUserOptions()) { *this = other; }

ZOT_DelCommand& ZOT_DelCommand::operator=(const ZOT_DelCommand& other) {
    if (this == &other)
        return *this;
    // The inputs are copied only if the base copy succeeded; either failure leaves the command
    // marked invalid.
    if (!CopyBase(&other) || !zot_cmd::CopyInputs(&m_inputs, other.m_inputs))
        SetValid(0);
    m_f = other.m_f;
    return *this;
}

void ZOT_DelCommand::SetPerfMode(uint32_t mode) {
    m_f.perfMode = mode;
    switch (mode) {
    case QEL_PERF_MEDIUM:
        m_f.fileDelay = 5;
        m_f.blockDelay = 1;
        break;
    case QEL_PERF_LOW:
        m_f.fileDelay = 50;
        m_f.blockDelay = 20;
        break;
    default:
        m_f.fileDelay = 0;
        m_f.blockDelay = 0;
    }
}

int ZOT_DelCommand::GetInputCounts(uint32_t* dirs, uint32_t* others) const {
    return zot_cmd::CountInputs(m_inputs, dirs, others);
}

int ZOT_DelCommand::Serialize(ZOT_ConfigObj* obj) {
    // The base part is written first, and its failure ends the call before any option is added.
    if (!obj || !QEL_Command::Serialize(obj))
        return 0;
    zot_cmd::Writer w{obj};
    VisitFields(w, m_f);
    return w.ok && zot_cmd::WriteInputs(obj, m_inputs);
}

int ZOT_DelCommand::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj)
        return 0;
    Fields f = m_f;
    zot_cmd::Reader r{obj};
    VisitFields(r, f);
    ZOT_List<uint32_t> inputs;
    bool present = false;
    // The base class is last in the chain because it changes this command directly; a bad field or
    // input list stops before it.
    if (!r.ok || !zot_cmd::ReadInputs(obj, &inputs, &present) || !QEL_Command::Deserialize(obj))
        return 0;
    m_f = f;
    return present ? zot_cmd::CopyInputs(&m_inputs, inputs) : 1;
}
