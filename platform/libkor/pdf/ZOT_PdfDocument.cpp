#include "libkor/pdf/ZOT_PdfDocument.h"

#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfSpool.h"
#include "libkor/pdf/ZOT_PdfText.h"
#include "libkor/system/ZOT_System.h"

#include <fontconfig/fontconfig.h>
#include <hpdf.h>
#include <zlib.h>
// libharu's own structures: a page's content stream is swapped for one reading the spool, and the
// document is written through a stream of ours instead of a memory copy of the whole file.
#include <hpdf_conf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// The map from the fonts' codes to Unicode. Text reaches the fonts through the library's UTF-8 encoder,
// whose codes are the characters' UTF-16 values (characters past U+FFFF are replaced before drawing),
// so the map is the identity. The library writes its own encoder map there, whose "begincidrange" is no
// operator of a ToUnicode map: readers warn and cannot extract the text. A range may not cross a change
// of the first byte, hence one range per first byte (surrogates left out), at most 100 to a block.
std::string IdentityToUnicodeMap() {
    std::vector<unsigned> highs;
    for (unsigned high = 0; high <= 0xFF; ++high)
        if (high < 0xD8 || high > 0xDF) highs.push_back(high);
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (size_t first = 0; first < highs.size(); first += 100) {
        const size_t count = std::min<size_t>(100, highs.size() - first);
        map += std::to_string(count) + " beginbfrange\n";
        for (size_t i = first; i < first + count; ++i) {
            char line[32];
            snprintf(line, sizeof(line), "<%02X00> <%02XFF> <%02X00>\n", highs[i], highs[i], highs[i]);
            map += line;
        }
        map += "endbfrange\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

// Replaces the content of the font's ToUnicode stream by the identity map. 1 when done.
int FixToUnicode(HPDF_Font font) {
    static const std::string map = IdentityToUnicodeMap();
    auto* toUnicode = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT));
    if (!toUnicode || !toUnicode->stream) return 0;
    HPDF_MemStream_FreeData(toUnicode->stream);
    return HPDF_Stream_WriteStr(toUnicode->stream, map.c_str()) == HPDF_OK;
}

constexpr float kHeaderBand = 20.0f; // height of the header band at the top of each page
constexpr float kHeaderGap = 14.0f;  // space between the band and the content
constexpr float kFooterBand = 14.0f; // footer text and its rule
constexpr float kFooterGap = 10.0f;  // space between the content and the footer rule
const char* kFallbackRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kFallbackBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

const tagZOT_PDF_COLOR kDark = {0.15f, 0.15f, 0.15f};
const tagZOT_PDF_COLOR kGrey = {0.45f, 0.45f, 0.45f};
const tagZOT_PDF_COLOR kRule = {0.70f, 0.70f, 0.70f};
const tagZOT_PDF_COLOR kTitleColor = {0.12f, 0.24f, 0.42f};

// The family part of a font text: "Sans Serif,9,-1,5,50,0,0,0,0,0" -> "Sans Serif".
std::string FamilyOf(const char* font) {
    std::string text = font ? font : "";
    text = text.substr(0, text.find(','));
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = strlen(suffix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool FileExists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};

std::mutex& FontconfigLock() {
    static std::mutex lock;
    return lock;
}

// A sealed content stream: read-only (no write function, so a stray drawing step fails inside the
// library instead of writing anywhere), reading its bytes back from the spool when the file is written.
// The bytes are parts read one after the other: a head (the zlib header of a deflated stream), the
// page's content, the tail segment added at Save (the page total), and the zlib checksum. One
// allocation of the library's memory manager, freed by the library with its dictionary.
struct SpoolStream {
    HPDF_Stream_Rec rec;
    ZOT_PdfSpool* spool;
    uint64_t offset[2];
    HPDF_UINT32 length[2];
    uint32_t adler; // deflated: Adler-32 of the content's input
    HPDF_UINT32 pos;
    HPDF_BYTE head[2];
    HPDF_BYTE tail[4];
    uint8_t headLength;
    uint8_t tailLength;
    bool deflated;
};

SpoolStream* AsSpoolStream(HPDF_Stream stream) {
    return reinterpret_cast<SpoolStream*>(stream);
}

HPDF_UINT32 SpoolStreamSize(HPDF_Stream stream) {
    const SpoolStream* s = AsSpoolStream(stream);
    return s->headLength + s->length[0] + s->length[1] + s->tailLength;
}

HPDF_STATUS SpoolStreamRead(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size) {
    SpoolStream* s = AsSpoolStream(stream);
    const HPDF_UINT wanted = *size;
    const HPDF_UINT32 total = SpoolStreamSize(stream);
    HPDF_UINT done = 0;
    while (done < wanted && s->pos < total) {
        HPDF_UINT32 at = s->pos;
        HPDF_UINT n = 0;
        if (at < s->headLength) {
            n = std::min<HPDF_UINT>(wanted - done, s->headLength - at);
            memcpy(ptr + done, s->head + at, n);
        } else if ((at -= s->headLength) < s->length[0] + s->length[1]) {
            const int part = at < s->length[0] ? 0 : 1;
            const HPDF_UINT32 in = part == 0 ? at : at - s->length[0];
            n = std::min<HPDF_UINT>(wanted - done, s->length[part] - in);
            if (!s->spool->ReadAt(s->offset[part] + in, ptr + done, n)) {
                *size = 0;
                return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(errno));
            }
        } else {
            at -= s->length[0] + s->length[1];
            n = std::min<HPDF_UINT>(wanted - done, s->tailLength - at);
            memcpy(ptr + done, s->tail + at, n);
        }
        s->pos += n;
        done += n;
    }
    *size = done;
    return done < wanted ? HPDF_STREAM_EOF : HPDF_OK;
}

HPDF_STATUS SpoolStreamSeek(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode) {
    SpoolStream* s = AsSpoolStream(stream);
    const int64_t size = SpoolStreamSize(stream);
    int64_t base = mode == HPDF_SEEK_CUR ? s->pos : mode == HPDF_SEEK_END ? size : 0;
    int64_t target = base + pos;
    if (target < 0 || target > size) {
        return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
    }
    s->pos = static_cast<HPDF_UINT32>(target);
    return HPDF_OK;
}

HPDF_INT32 SpoolStreamTell(HPDF_Stream stream) {
    return static_cast<HPDF_INT32>(AsSpoolStream(stream)->pos);
}

SpoolStream* NewSpoolStream(HPDF_MMgr mmgr, ZOT_PdfSpool* spool) {
    auto* s = static_cast<SpoolStream*>(HPDF_GetMem(mmgr, sizeof(SpoolStream)));
    if (!s) {
        return nullptr;
    }
    memset(s, 0, sizeof(*s));
    s->rec.sig_bytes = HPDF_STREAM_SIG_BYTES;
    s->rec.type = HPDF_STREAM_CALLBACK;
    s->rec.mmgr = mmgr;
    s->rec.error = mmgr->error;
    s->rec.read_fn = SpoolStreamRead;
    s->rec.seek_fn = SpoolStreamSeek;
    s->rec.tell_fn = SpoolStreamTell;
    s->rec.size_fn = SpoolStreamSize;
    s->spool = spool;
    return s;
}

// Copies a memory stream's bytes into a new spool segment.
int SpoolBytes(ZOT_PdfSpool* spool, HPDF_Stream memory, bool deflate, bool final, uint64_t* offset,
               uint64_t* length) {
    int ok = spool->BeginSegment(deflate);
    const HPDF_UINT count = HPDF_MemStream_GetBufCount(memory);
    for (HPDF_UINT i = 0; ok && i < count; ++i) {
        HPDF_UINT size = 0;
        HPDF_BYTE* bytes = HPDF_MemStream_GetBufPtr(memory, i, &size);
        ok = bytes ? spool->Write(bytes, size) : 0;
    }
    return ok && spool->EndSegment(offset, length, final) && *length <= UINT32_MAX / 2;
}

// The stream was deflated on its way to the spool: the dictionary names the filter itself, while the
// library copies the bytes as they are.
HPDF_STATUS WriteFlateFilter(HPDF_Dict, HPDF_Stream stream) {
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// Where the document's bytes go while it is written: straight to the file, in large writes.
struct FileSink {
    int fd = -1;
    int error = 0;
    size_t used = 0;
    uint64_t total = 0; // bytes taken so far
    uint64_t limit = 0; // the most the file may hold
    std::unique_ptr<HPDF_BYTE[]> buffer = std::make_unique<HPDF_BYTE[]>(kSinkSize);
    static constexpr size_t kSinkSize = 256 * 1024;

    bool Flush() {
        if (used > 0 && error == 0 && !ZOT_WriteAll(fd, buffer.get(), used)) {
            error = errno ? errno : EIO;
        }
        used = 0;
        return error == 0;
    }
};

HPDF_STATUS FileSinkWrite(HPDF_Stream stream, const HPDF_BYTE* ptr, HPDF_UINT size) {
    auto* sink = static_cast<FileSink*>(stream->attr);
    if (size > sink->limit - std::min(sink->total, sink->limit)) {
        sink->error = EFBIG;
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(EFBIG));
    }
    sink->total += size;
    while (size > 0) {
        if (sink->used == FileSink::kSinkSize && !sink->Flush()) {
            return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(sink->error));
        }
        size_t n = std::min<size_t>(size, FileSink::kSinkSize - sink->used);
        memcpy(sink->buffer.get() + sink->used, ptr, n);
        sink->used += n;
        ptr += n;
        size -= static_cast<HPDF_UINT>(n);
    }
    return HPDF_OK;
}

} // namespace

ZOT_PdfDocument::ZOT_PdfDocument() = default;

ZOT_PdfDocument::~ZOT_PdfDocument() {
    m_pages.clear();
    ResetStreaming();
    if (m_pdf) {
        HPDF_Free(m_pdf);
    }
}

void ZOT_PdfDocument::ResetStreaming() {
    m_streaming = 0;
    m_finished = 0;
    m_firstOpen = 0;
    m_spool.reset();
    m_sealedEntries.clear();
    m_sealedEntries.shrink_to_fit();
    if (m_scratch) {
        HPDF_Stream_Free(m_scratch);
        m_scratch = nullptr;
    }
    m_sharedResources = nullptr; // owned by the library document
    m_sharedFonts = nullptr;
}

int ZOT_PdfDocument::ShareResources(_HPDF_Dict_Rec* page) {
    // Every page of a streaming document names the same resources object (the fonts all pages use)
    // instead of a copy each: a page then costs the library a few small objects only.
    if (!m_sharedResources) {
        HPDF_Dict resources = HPDF_Dict_New(m_pdf->mmgr);
        if (!resources || HPDF_Xref_Add(m_pdf->xref, resources) != HPDF_OK) {
            return 0;
        }
        HPDF_Array procSet = HPDF_Array_New(m_pdf->mmgr);
        HPDF_Dict fonts = HPDF_Dict_New(m_pdf->mmgr);
        if (!procSet || HPDF_Dict_Add(resources, "ProcSet", procSet) != HPDF_OK || !fonts ||
            HPDF_Dict_Add(resources, "Font", fonts) != HPDF_OK) {
            return 0;
        }
        for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) {
            if (HPDF_Array_AddName(procSet, name) != HPDF_OK) {
                return 0;
            }
        }
        m_sharedResources = resources;
        m_sharedFonts = fonts;
    }
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    if (attr->fonts || attr->xobjects || attr->ext_gstates) {
        return 0; // only a fresh page has nothing of its own yet
    }
    // Replaces (and frees) the page's own resources; the library finds the fonts through attr.
    if (HPDF_Dict_Add(page, "Resources", m_sharedResources) != HPDF_OK) {
        return 0;
    }
    attr->fonts = m_sharedFonts;
    return 1;
}

int ZOT_PdfDocument::SetStreaming(const char* spoolFolder) {
    if (!m_pdf || !m_defaultFont) {
        ZOT_REPORT(5, "ZOT_PdfDocument::SetStreaming: the document is not initialised");
        return 0;
    }
    if (m_finished) {
        ZOT_REPORT(5, "ZOT_PdfDocument::SetStreaming: the document was already saved");
        return 0;
    }
    if (!m_streaming && !m_pages.empty()) {
        // Pages made before share nothing with the later ones and could not take their totals.
        ZOT_REPORT(5, "ZOT_PdfDocument::SetStreaming: streaming starts before the first page");
        return 0;
    }
    if (!m_spool) {
        m_spool = std::make_unique<ZOT_PdfSpool>();
    }
    if (!m_spool->IsOpen() && !m_spool->Open(spoolFolder)) {
        m_errno = m_spool->GetErrno();
        return 0;
    }
    if (!m_scratch) {
        m_scratch = HPDF_MemStream_New(m_pdf->mmgr, HPDF_STREAM_BUF_SIZ);
        if (!m_scratch) {
            CheckError("ZOT_PdfDocument::SetStreaming");
            return 0;
        }
    }
    m_streaming = 1;
    return 1;
}

void ZOT_PdfDocument::SetHeaderLeft(const char* text) {
    ZOT_PdfText::CopyBounded(m_headerLeft, sizeof(m_headerLeft), text);
}
void ZOT_PdfDocument::SetHeaderRight(const char* text) {
    ZOT_PdfText::CopyBounded(m_headerRight, sizeof(m_headerRight), text);
}
void ZOT_PdfDocument::SetFooterLeft(const char* text) {
    ZOT_PdfText::CopyBounded(m_footerLeft, sizeof(m_footerLeft), text);
}
void ZOT_PdfDocument::SetFooterRight(const char* text) {
    ZOT_PdfText::CopyBounded(m_footerRight, sizeof(m_footerRight), text);
}

float ZOT_PdfDocument::GetContentTop() const {
    return m_pageHeight - m_margin - kHeaderBand - kHeaderGap;
}

float ZOT_PdfDocument::GetContentBottom() const {
    return m_margin + kFooterBand + kFooterGap;
}

void ZOT_PdfDocument::ErrorHandler(unsigned long error, unsigned long detail, void* user) {
    auto* self = static_cast<ZOT_PdfDocument*>(user);
    if (self && self->m_pendingError == 0) {
        self->m_pendingError = static_cast<uint32_t>(error);
        self->m_pendingDetail = static_cast<uint32_t>(detail);
    }
}

int ZOT_PdfDocument::CheckError(const char* caller) {
    if (m_pendingError == 0) {
        return 1;
    }
    m_lastError = m_pendingError;
    ZOT_REPORT(5, "%s: PDF library error 0x%04" PRIX32 " (detail %" PRIu32 ")", caller, m_pendingError,
               m_pendingDetail);
    m_pendingError = 0;
    m_pendingDetail = 0;
    if (m_pdf) {
        HPDF_ResetError(m_pdf);
    }
    return 0;
}

std::string ZOT_PdfDocument::FindFontFile(const char* family, bool bold) {
    std::string name = FamilyOf(family);
    if (name.empty()) {
        return {};
    }
    std::lock_guard<std::mutex> lock(FontconfigLock());
    if (!FcInit()) {
        return {};
    }
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) {
        return {};
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) {
        return {};
    }
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* charset = nullptr;
    // libharu reads single TrueType files; the face must draw Latin text.
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch && index == 0 &&
        FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) == FcResultMatch &&
        FcCharSetHasChar(charset, 'A') && FcCharSetHasChar(charset, 0xE4)) {
        std::string path = reinterpret_cast<const char*>(file);
        if (EndsWithNoCase(path, ".ttf")) {
            return path;
        }
    }
    return {};
}

_HPDF_Dict_Rec* ZOT_PdfDocument::LoadFont(const char* family, bool bold, std::string* file) {
    std::vector<std::string> candidates;
    std::string wanted = FamilyOf(family);
    if (!wanted.empty()) {
        candidates.push_back(FindFontFile(wanted.c_str(), bold));
    }
    candidates.push_back(FindFontFile("DejaVu Sans", bold));
    candidates.push_back(bold ? kFallbackBold : kFallbackRegular);
    if (bold) {
        candidates.push_back(kFallbackRegular);
    }
    for (const std::string& path : candidates) {
        if (path.empty() || !FileExists(path.c_str())) {
            continue;
        }
        auto known = m_loadedFonts.find(path);
        const char* name = nullptr;
        if (known != m_loadedFonts.end()) {
            name = known->second.c_str();
        } else {
            name = HPDF_LoadTTFontFromFile(m_pdf, path.c_str(), HPDF_TRUE);
            if (!name) {
                CheckError("ZOT_PdfDocument::Init");
                ZOT_REPORT(4, "ZOT_PdfDocument::Init: cannot load font - %s", path.c_str());
                continue;
            }
            name = m_loadedFonts.emplace(path, name).first->second.c_str();
        }
        HPDF_Font font = HPDF_GetFont(m_pdf, name, "UTF-8");
        if (font) {
            if (!FixToUnicode(font))
                ZOT_REPORT(4, "ZOT_PdfDocument::Init: the text map of the font cannot be set - %s",
                           path.c_str());
            *file = path;
            return font;
        }
        CheckError("ZOT_PdfDocument::Init");
    }
    return nullptr;
}

int ZOT_PdfDocument::Init(uint32_t layout, const char* title, const char* author, const char* keywords,
                          const char* defaultFont, const char* captionFont) {
    m_pages.clear();
    ResetStreaming();
    m_loadedFonts.clear();
    m_defaultFont = m_captionFont = m_headerFont = nullptr;
    if (m_pdf) {
        HPDF_Free(m_pdf);
        m_pdf = nullptr;
    }
    m_pendingError = 0;
    switch (layout) {
    case ZOT_PDF_A4_PORTRAIT:
        m_pageWidth = 595.276f, m_pageHeight = 841.89f;
        break;
    case ZOT_PDF_A4_LANDSCAPE:
        m_pageWidth = 841.89f, m_pageHeight = 595.276f;
        break;
    case ZOT_PDF_LETTER_PORTRAIT:
        m_pageWidth = 612.0f, m_pageHeight = 792.0f;
        break;
    case ZOT_PDF_LETTER_LANDSCAPE:
        m_pageWidth = 792.0f, m_pageHeight = 612.0f;
        break;
    default:
        ZOT_REPORT(5, "ZOT_PdfDocument::Init: invalid page layout - %" PRIu32, layout);
        return 0;
    }
    m_layout = layout;
    m_pdf = HPDF_New(&ZOT_PdfDocument::ErrorHandler, this);
    if (!m_pdf) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Init: cannot create the PDF document");
        return 0;
    }
    HPDF_SetCompressionMode(m_pdf, HPDF_COMP_ALL);
    // One node of the page tree holds at most 32,767 pages (a million results take more): the pages go
    // under nodes of 8,192 each, so the tree holds as many as any report needs.
    if (HPDF_SetPagesConfiguration(m_pdf, 8192) != HPDF_OK) {
        CheckError("ZOT_PdfDocument::Init");
        ZOT_REPORT(5, "ZOT_PdfDocument::Init: cannot split the page tree");
        return 0;
    }
    if (HPDF_UseUTFEncodings(m_pdf) != HPDF_OK || HPDF_SetCurrentEncoder(m_pdf, "UTF-8") != HPDF_OK) {
        CheckError("ZOT_PdfDocument::Init");
        ZOT_REPORT(5, "ZOT_PdfDocument::Init: cannot select the UTF-8 encoding");
        return 0;
    }
    m_defaultFont = LoadFont(defaultFont, false, &m_defaultFontFile);
    m_captionFont =
        LoadFont(captionFont && *captionFont ? captionFont : defaultFont, true, &m_captionFontFile);
    m_headerFont = LoadFont(defaultFont, true, &m_headerFontFile);
    if (!m_defaultFont || !m_captionFont || !m_headerFont) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Init: no usable TrueType font (package fonts-dejavu-core)");
        return 0;
    }
    auto info = [&](HPDF_InfoType type, const char* text) {
        std::string clean = ZOT_PdfText::Sanitize(text);
        if (!clean.empty()) {
            HPDF_SetInfoAttr(m_pdf, type, clean.c_str());
        }
    };
    info(HPDF_INFO_TITLE, title);
    info(HPDF_INFO_AUTHOR, author);
    info(HPDF_INFO_KEYWORDS, keywords);
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    HPDF_Date date{};
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minutes = local.tm_min;
    date.seconds = local.tm_sec;
    date.ind = ' ';
    HPDF_SetInfoDateAttr(m_pdf, HPDF_INFO_CREATION_DATE, date);
    return CheckError("ZOT_PdfDocument::Init");
}

int ZOT_PdfDocument::AddPage() {
    return AddPage(nullptr);
}

int ZOT_PdfDocument::AddPage(ZOT_PdfPage** page) {
    if (page) {
        *page = nullptr;
    }
    if (!m_pdf || !m_defaultFont) {
        ZOT_REPORT(5, "ZOT_PdfDocument::AddPage: the document is not initialised");
        return 0;
    }
    if (m_finished) {
        ZOT_REPORT(5, "ZOT_PdfDocument::AddPage: the document was already saved");
        return 0;
    }
    if (m_streaming) {
        for (; m_firstOpen < m_pages.size(); ++m_firstOpen) {
            if (!Seal(m_pages[m_firstOpen].get(), "ZOT_PdfDocument::AddPage")) {
                return 0;
            }
        }
    }
    HPDF_Page handle = HPDF_AddPage(m_pdf);
    if (!handle) {
        CheckError("ZOT_PdfDocument::AddPage");
        return 0;
    }
    HPDF_Page_SetWidth(handle, m_pageWidth);
    HPDF_Page_SetHeight(handle, m_pageHeight);
    if (m_streaming && !ShareResources(handle)) {
        CheckError("ZOT_PdfDocument::AddPage");
        ZOT_REPORT(5, "ZOT_PdfDocument::AddPage: cannot set up the page resources");
        return 0;
    }
    if (!CheckError("ZOT_PdfDocument::AddPage")) {
        return 0;
    }
    m_pages.push_back(
        std::make_unique<ZOT_PdfPage>(handle, static_cast<uint32_t>(m_pages.size() + 1), GetContentTop()));
    if (page) {
        *page = m_pages.back().get();
    }
    return 1;
}

ZOT_PdfPage* ZOT_PdfDocument::Reserve(float height) {
    ZOT_PdfPage* page = GetCurrentPage();
    if (!page || (!page->IsEmpty() && page->GetCursor() - height < GetContentBottom())) {
        if (!AddPage(&page)) {
            return nullptr;
        }
    }
    return page;
}

ZOT_PdfPage* ZOT_PdfDocument::ReserveTitled(const char* title, float titleHeight, float marginTop,
                                            float height, float* top) {
    ZOT_PdfPage* page = Reserve(marginTop + titleHeight + height);
    if (!page) {
        return nullptr;
    }
    *top = page->GetCursor() - (page->IsEmpty() ? 0.0f : marginTop);
    if (titleHeight > 0.0f) {
        page->DrawText(m_captionFont, 11.0f, GetContentLeft(), *top - 14.0f, GetContentWidth(), title,
                       ZOT_PDF_ALIGN_LEFT, kTitleColor);
        *top -= titleHeight;
    }
    return page;
}

void ZOT_PdfDocument::Decorate(ZOT_PdfPage* page, bool withTotal) {
    float left = GetContentLeft();
    float width = GetContentWidth();
    float bandBottom = m_pageHeight - m_margin - kHeaderBand;
    tagZOT_PDF_COLOR headerText = kDark;
    if (m_showHeaderBackground) {
        page->FillRect(left, bandBottom, width, kHeaderBand, m_headerBackground);
        float luminance = 0.299f * m_headerBackground.red + 0.587f * m_headerBackground.green +
                          0.114f * m_headerBackground.blue;
        headerText = luminance < 0.55f ? tagZOT_PDF_COLOR{1.0f, 1.0f, 1.0f} : kDark;
    } else {
        page->DrawLine(left, bandBottom, left + width, bandBottom, kRule, 0.75f);
    }
    // The right text (a date, usually) keeps its place; the left one gets the rest.
    std::string right = ZOT_PdfText::Sanitize(m_headerRight);
    float rightWidth = std::min(ZOT_PdfText::Width(m_defaultFont, 9.0f, right), width * 0.4f);
    page->DrawText(m_headerFont, 10.0f, left + 6.0f, bandBottom + 6.5f, width - rightWidth - 24.0f,
                   m_headerLeft, ZOT_PDF_ALIGN_LEFT, headerText);
    page->DrawText(m_defaultFont, 9.0f, left + width - 6.0f - rightWidth, bandBottom + 6.5f, rightWidth,
                   m_headerRight, ZOT_PDF_ALIGN_RIGHT, headerText);

    float rule = m_margin + kFooterBand;
    page->DrawLine(left, rule, left + width, rule, kRule, 0.5f);
    page->DrawText(m_defaultFont, 7.5f, left, m_margin + 4.0f, width * 0.38f, m_footerLeft,
                   ZOT_PDF_ALIGN_LEFT, kGrey);
    if (withTotal) {
        DrawPageTotal(page);
    }
    page->DrawText(m_defaultFont, 7.5f, left + width * 0.62f, m_margin + 4.0f, width * 0.38f, m_footerRight,
                   ZOT_PDF_ALIGN_RIGHT, kGrey);
    page->SetDecorated(1);
}

void ZOT_PdfDocument::DrawPageTotal(ZOT_PdfPage* page) {
    char pageText[64];
    snprintf(pageText, sizeof(pageText), "Page %" PRIu32 " of %" PRIu32, page->GetPageNumber(),
             GetTotalPageCount());
    float left = GetContentLeft();
    float width = GetContentWidth();
    page->DrawText(m_defaultFont, 7.5f, left + width * 0.4f, m_margin + 4.0f, width * 0.2f, pageText,
                   ZOT_PDF_ALIGN_CENTER, kGrey);
}

int ZOT_PdfDocument::SpoolContents(ZOT_PdfPage* page, const char* caller) {
    HPDF_Page handle = page->GetHandle();
    auto* attr = static_cast<HPDF_PageAttr>(handle->attr);
    HPDF_Dict contents = attr ? attr->contents : nullptr;
    HPDF_Stream memory = contents ? contents->stream : nullptr;
    if (!memory || memory->type != HPDF_STREAM_MEMORY || attr->stream != memory ||
        attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION) {
        ZOT_REPORT(5, "%s: page %" PRIu32 " has no open content to seal", caller, page->GetPageNumber());
        return 0;
    }
    // Deflated here, so the spool holds what the file will; the page total is added at Save as a
    // second segment that continues the same deflate data.
    const bool deflate = (contents->filter & HPDF_STREAM_FILTER_FLATE_DECODE) != 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    SpoolStream* sealed = nullptr;
    if (SpoolBytes(m_spool.get(), memory, deflate, false, &offset, &length)) {
        sealed = NewSpoolStream(m_pdf->mmgr, m_spool.get());
    }
    if (!sealed) {
        CheckError(caller);
        ZOT_REPORT(5, "%s: cannot seal page %" PRIu32, caller, page->GetPageNumber());
        return 0;
    }
    sealed->offset[0] = offset;
    sealed->length[0] = static_cast<HPDF_UINT32>(length);
    sealed->deflated = deflate;
    if (deflate) {
        sealed->head[0] = 0x78; // zlib header: deflate, 32K window, default level
        sealed->head[1] = 0x9C;
        sealed->headLength = 2;
        sealed->adler = m_spool->GetSegmentAdler();
    }
    HPDF_Stream_Free(memory);
    contents->stream = &sealed->rec;
    attr->stream = &sealed->rec;
    if (deflate) {
        contents->filter = HPDF_STREAM_FILTER_NONE;
        contents->write_fn = WriteFlateFilter;
    }
    return 1;
}

int ZOT_PdfDocument::SpoolPageEntries(ZOT_PdfPage* page, const char* caller) {
    // The page object's own entries (type, size, content and resources references, parent) are
    // written out now and the objects behind them freed; the file gets the same text at Save.
    HPDF_Page handle = page->GetHandle();
    if (handle->write_fn || !m_scratch) {
        return 1; // keeps its entries
    }
    HPDF_MemStream_FreeData(m_scratch);
    HPDF_STATUS rc = HPDF_OK;
    for (HPDF_UINT i = 0; rc == HPDF_OK && i < handle->list->count; ++i) {
        auto* element = static_cast<HPDF_DictElement>(HPDF_List_ItemAt(handle->list, i));
        auto* header = static_cast<HPDF_Obj_Header*>(element->value);
        if (header->obj_id & HPDF_OTYPE_HIDDEN) {
            continue;
        }
        rc = HPDF_Stream_WriteEscapeName(m_scratch, element->key);
        rc = rc == HPDF_OK ? HPDF_Stream_WriteChar(m_scratch, ' ') : rc;
        rc = rc == HPDF_OK ? HPDF_Obj_Write(element->value, m_scratch, nullptr) : rc;
        rc = rc == HPDF_OK ? HPDF_Stream_WriteStr(m_scratch, "\012") : rc;
    }
    SealedEntries entries{handle->header.obj_id & 0x00FFFFFF, 0, 0};
    uint64_t length = 0;
    if (rc != HPDF_OK || !SpoolBytes(m_spool.get(), m_scratch, false, true, &entries.offset, &length)) {
        CheckError(caller);
        ZOT_REPORT(5, "%s: cannot seal page %" PRIu32, caller, page->GetPageNumber());
        return 0;
    }
    entries.length = static_cast<uint32_t>(length);
    m_sealedEntries.push_back(entries);
    for (HPDF_UINT i = 0; i < handle->list->count; ++i) {
        auto* element = static_cast<HPDF_DictElement>(HPDF_List_ItemAt(handle->list, i));
        HPDF_Obj_Free(handle->mmgr, element->value);
        HPDF_FreeMem(handle->mmgr, element);
    }
    HPDF_List_Clear(handle->list);
    handle->write_fn = &ZOT_PdfDocument::WriteSealedEntries;
    return 1;
}

unsigned long ZOT_PdfDocument::WriteSealedEntries(_HPDF_Dict_Rec* dict, _HPDF_Stream_Rec* out) {
    // The library's error record carries the document it was created for.
    auto* self = static_cast<ZOT_PdfDocument*>(dict->error->user_data);
    const uint32_t id = dict->header.obj_id & 0x00FFFFFF;
    auto it = std::lower_bound(self->m_sealedEntries.begin(), self->m_sealedEntries.end(), id,
                               [](const SealedEntries& e, uint32_t v) { return e.objectId < v; });
    if (it == self->m_sealedEntries.end() || it->objectId != id) {
        return HPDF_SetError(out->error, HPDF_INVALID_OBJECT, 0);
    }
    char buffer[1024];
    uint64_t at = it->offset;
    uint32_t left = it->length;
    while (left > 0) {
        const uint32_t n = std::min<uint32_t>(left, sizeof(buffer));
        if (!self->m_spool->ReadAt(at, buffer, n)) {
            return HPDF_SetError(out->error, HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(errno));
        }
        HPDF_STATUS rc = HPDF_Stream_Write(out, reinterpret_cast<HPDF_BYTE*>(buffer), n);
        if (rc != HPDF_OK) {
            return rc;
        }
        at += n;
        left -= n;
    }
    return HPDF_OK;
}

int ZOT_PdfDocument::GetErrno() const {
    if (m_errno) return m_errno;
    return m_spool ? m_spool->GetErrno() : 0;
}

int ZOT_PdfDocument::Seal(ZOT_PdfPage* page, const char* caller) {
    if (page->IsSealed()) {
        return m_spool->GetErrno() == 0; // sealed by an earlier call that failed later on
    }
    if (!page->IsDecorated()) {
        Decorate(page, false);
    }
    CheckError(caller); // a failed decoration step is logged; the content is still kept
    if (!SpoolContents(page, caller)) {
        return 0;
    }
    page->SetSealed(1); // its content is in the spool from now on, whatever follows
    return SpoolPageEntries(page, caller);
}

int ZOT_PdfDocument::FinishStreaming() {
    const char* caller = "ZOT_PdfDocument::Save";
    for (; m_firstOpen < m_pages.size(); ++m_firstOpen) {
        if (!Seal(m_pages[m_firstOpen].get(), caller)) {
            return 0;
        }
    }
    // Each page total is drawn by the library into a scratch stream (every page shares the fonts, so
    // any page's state serves) and appended to that page's content in the spool.
    for (auto& page : m_pages) {
        HPDF_Page handle = page->GetHandle();
        auto* attr = static_cast<HPDF_PageAttr>(handle->attr);
        SpoolStream* sealed = AsSpoolStream(attr->stream);
        HPDF_MemStream_FreeData(m_scratch);
        attr->stream = m_scratch;
        page->SetSealed(0);
        DrawPageTotal(page.get());
        page->SetSealed(1);
        attr->stream = &sealed->rec;
        CheckError(caller);
        uint64_t offset = 0;
        uint64_t length = 0;
        if (!SpoolBytes(m_spool.get(), m_scratch, sealed->deflated, true, &offset, &length)) {
            ZOT_REPORT(5, "%s: cannot add the page total to page %" PRIu32, caller, page->GetPageNumber());
            return 0;
        }
        sealed->offset[1] = offset;
        sealed->length[1] = static_cast<HPDF_UINT32>(length);
        if (sealed->deflated) {
            const uLong adler = adler32_combine(sealed->adler, m_spool->GetSegmentAdler(),
                                                static_cast<z_off_t>(m_spool->GetSegmentInput()));
            for (int i = 0; i < 4; ++i) {
                sealed->tail[i] = static_cast<HPDF_BYTE>(adler >> (24 - 8 * i));
            }
            sealed->tailLength = 4;
        }
    }
    return 1;
}

int ZOT_PdfDocument::Save(const char* path) {
    if (!m_pdf || !m_defaultFont) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: the document is not initialised");
        return 0;
    }
    if (!path || !*path) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: no file name given");
        return 0;
    }
    if (m_finished) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: the document was already saved - %s", path);
        return 0;
    }
    if (m_pages.empty() && !AddPage()) {
        return 0;
    }
    int ok = 0;
    if (m_streaming) {
        ok = FinishStreaming() && WriteFile(path);
        // Whatever the outcome, the document is done and its spool goes.
        m_finished = 1;
        m_spool->Close();
    } else {
        for (auto& page : m_pages) {
            if (!page->IsDecorated()) {
                Decorate(page.get(), true);
            }
        }
        ok = WriteFile(path);
    }
    return ok;
}

int ZOT_PdfDocument::WriteFile(const char* path) {
    // A drawing step that failed before is logged, not a failure of the write; the library skips
    // work while an error is set, so it is cleared.
    CheckError("ZOT_PdfDocument::Save");
    HPDF_ResetError(m_pdf);
    ZOT_ReplaceFile out;
    if (!out.Open(path)) {
        m_errno = errno;
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot create a file beside %s (%s)", path, strerror(errno));
        return 0;
    }
    FileSink sink;
    sink.fd = out.GetFd();
    sink.limit = m_maxFileSize;
    HPDF_Stream writer = HPDF_CallbackWriter_New(m_pdf->mmgr, FileSinkWrite, &sink);
    if (!writer) {
        CheckError("ZOT_PdfDocument::Save");
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot build the document - %s", path);
        return 0;
    }
    HPDF_Stream previous = m_pdf->stream;
    m_pdf->stream = writer;
    HPDF_STATUS rc = HPDF_SaveToStream(m_pdf);
    m_pdf->stream = previous;
    HPDF_Stream_Free(writer);
    bool written = rc == HPDF_OK && sink.Flush();
    if (rc != HPDF_OK) {
        CheckError("ZOT_PdfDocument::Save");
    }
    HPDF_ResetError(m_pdf);
    if (!written) {
        const int spoolError = m_spool ? m_spool->GetErrno() : 0;
        m_errno = sink.error ? sink.error : spoolError;
        if (sink.error) {
            ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot write %s (%s)", path, strerror(sink.error));
        } else if (spoolError) {
            ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot read the page spool back for %s (%s)", path,
                       strerror(spoolError));
        } else {
            ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot build the document - %s", path);
        }
        return 0;
    }
    if (uint32_t error = out.Commit()) {
        m_errno = static_cast<int>(error);
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot write %s (%s)", path, ZOT_GetErrorText(error).c_str());
        return 0;
    }
    return 1;
}
