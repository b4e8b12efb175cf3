/*
 * Holds the options and input list of a copy or move job and moves them to and from a
 * configuration object. VisitFields ties each option to its key for both directions. Deserialize
 * works on a local copy of the options and commits it once the inputs and the base class have
 * loaded.
 */
#include "ZOT_CopyCommand.h"

#include "ZOT_FileCommandFields.h"

namespace {

// Keys and members are paired here once, so saving and loading cannot drift apart.
template <class V, class F> void VisitFields(V& v, F& f) {
    v.Field("Move", f.move);
    v.Field("MaxScanThreads", f.maxScanThreads);
    v.Field("StreamCount", f.streamCount);
    v.Field("OverwriteMode", f.overwriteMode);
    v.Field("NamingMode", f.namingMode);
    v.Field("BlockDelay", f.blockDelay);
    v.Field("FileDelay", f.fileDelay);
    v.Field("PerfMode", f.perfMode);
    v.Field("CopyMetaData", f.copyMetaData);
    v.Field("CopyMode", f.copyMode);
    v.Field("VerifyMode", f.verifyMode);
    v.Field("RetryCount", f.retryCount);
    v.Field("RetryDelay", f.retryDelay);
    v.Field("BufferSize", f.bufferSize);
    v.Field("BufferAlignment", f.bufferAlignment);
    v.Field("DestDir", f.destDir);
}

} // namespace

ZOT_CopyCommand::ZOT_CopyCommand(QEL_ConfigUser* userOptions) : QEL_Command(userOptions) {}

ZOT_CopyCommand::~ZOT_CopyCommand() = default;

ZOT_CopyCommand::ZOT_CopyCommand(ZOT_CopyCommand& other) : QEL_Command(other.GetUserOptions()) { *this = other; }

ZOT_CopyCommand& ZOT_CopyCommand::operator=(const ZOT_CopyCommand& other) {
    if (this == &other)
        return *this;
    // Failure to copy the base or the inputs does not stop the assignment; it only marks this
    // command invalid, so callers check IsValid afterwards.
    if (!CopyBase(&other) || !zot_cmd::CopyInputs(&m_inputs, other.m_inputs))
        SetValid(0);
    m_f = other.m_f;
    return *this;
}

// Replaces any delays set earlier; an unknown mode is stored as given and gets no delays.
void ZOT_CopyCommand::SetPerfMode(uint32_t mode) {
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

int ZOT_CopyCommand::GetInputCounts(uint32_t* dirs, uint32_t* others) const {
    return zot_cmd::CountInputs(m_inputs, dirs, others);
}

void ZOT_CopyCommand::SetDestDir(const char* path) { zot_cmd::SetText(m_f.destDir, path); }

int ZOT_CopyCommand::Serialize(ZOT_ConfigObj* obj) {
    if (!obj || !QEL_Command::Serialize(obj))
        return 0;
    zot_cmd::Writer w{obj};
    VisitFields(w, m_f);
    return w.ok && zot_cmd::WriteInputs(obj, m_inputs);
}

int ZOT_CopyCommand::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj)
        return 0;
    // Starts from the current options, so a field the reader leaves alone keeps its value.
    Fields f = m_f;
    zot_cmd::Reader r{obj};
    VisitFields(r, f);
    ZOT_List<uint32_t> inputs;
    bool present = false;
    if (!r.ok || !zot_cmd::ReadInputs(obj, &inputs, &present) || !QEL_Command::Deserialize(obj))
        return 0;
    m_f = f;
    // Without inputs in the object, the present list is kept.
    return present ? zot_cmd::CopyInputs(&m_inputs, inputs) : 1;
}
