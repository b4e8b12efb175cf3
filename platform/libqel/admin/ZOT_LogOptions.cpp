#include "libqel/admin/ZOT_LogOptions.h"

#include "libqel/base/QEL_FieldReader.h"
#include "libqel/base/QEL_FieldWriter.h"

namespace {

struct LogExtension {
    uint32_t format;
    const char* extension;
};

// Log files exist in these formats only; a native report, SQL, Excel or JSON log is written as text.
constexpr LogExtension LOG_EXTENSIONS[] = {{0, "html"}, {1, "txt"}, {2, "csv"}, {5, "xml"}, {6, "pdf"}};

} // namespace

const char* ZOT_LogOptions::GetFileExtension(uint32_t format) {
    for (const LogExtension& e : LOG_EXTENSIONS)
        if (e.format == format) return e.extension;
    return "txt";
}

int ZOT_LogOptions::Serialize(ZOT_ConfigObj* object) const {
    QEL_FieldWriter writer(object);
    VisitFields(writer, *this);
    return writer.IsOk();
}

int ZOT_LogOptions::Deserialize(const ZOT_ConfigObj* object) {
    QEL_FieldReader reader(object, "ZOT_LogOptions::Deserialize");
    VisitFields(reader, *this);
    return reader.IsOk();
}
