#include "libkor/pdf/ZOT_PdfDocument.h"

#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <fontconfig/fontconfig.h>
#include <hpdf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace {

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

} // namespace

ZOT_PdfDocument::ZOT_PdfDocument() = default;

ZOT_PdfDocument::~ZOT_PdfDocument() {
    m_pages.clear();
    if (m_pdf) {
        HPDF_Free(m_pdf);
    }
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
    HPDF_Page handle = HPDF_AddPage(m_pdf);
    if (!handle) {
        CheckError("ZOT_PdfDocument::AddPage");
        return 0;
    }
    HPDF_Page_SetWidth(handle, m_pageWidth);
    HPDF_Page_SetHeight(handle, m_pageHeight);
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

void ZOT_PdfDocument::Decorate(ZOT_PdfPage* page) {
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
    char pageText[64];
    snprintf(pageText, sizeof(pageText), "Page %" PRIu32 " of %" PRIu32, page->GetPageNumber(),
             GetTotalPageCount());
    page->DrawText(m_defaultFont, 7.5f, left, m_margin + 4.0f, width * 0.38f, m_footerLeft,
                   ZOT_PDF_ALIGN_LEFT, kGrey);
    page->DrawText(m_defaultFont, 7.5f, left + width * 0.4f, m_margin + 4.0f, width * 0.2f, pageText,
                   ZOT_PDF_ALIGN_CENTER, kGrey);
    page->DrawText(m_defaultFont, 7.5f, left + width * 0.62f, m_margin + 4.0f, width * 0.38f, m_footerRight,
                   ZOT_PDF_ALIGN_RIGHT, kGrey);
    page->SetDecorated(1);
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
    if (m_pages.empty() && !AddPage()) {
        return 0;
    }
    for (auto& page : m_pages) {
        if (!page->IsDecorated()) {
            Decorate(page.get());
        }
    }
    if (HPDF_SaveToStream(m_pdf) != HPDF_OK) {
        CheckError("ZOT_PdfDocument::Save");
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot build the document - %s", path);
        return 0;
    }
    ZOT_ReplaceFile out;
    if (!out.Open(path)) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot create a file beside %s (%s)", path, strerror(errno));
        return 0;
    }
    bool ok = HPDF_ResetStream(m_pdf) == HPDF_OK;
    int error = ok ? 0 : EIO;
    while (ok) {
        HPDF_BYTE buffer[65536];
        HPDF_UINT32 size = sizeof(buffer);
        HPDF_STATUS rc = HPDF_ReadFromStream(m_pdf, buffer, &size);
        if (!ZOT_WriteAll(out.GetFd(), buffer, size)) {
            error = errno;
            ok = false;
            break;
        }
        if (rc == HPDF_STREAM_EOF) {
            break;
        }
        if (rc != HPDF_OK) {
            error = EIO;
            ok = false;
        }
    }
    HPDF_ResetError(m_pdf);
    m_pendingError = 0;
    if (ok) {
        error = static_cast<int>(out.Commit());
    }
    if (!ok || error) {
        ZOT_REPORT(5, "ZOT_PdfDocument::Save: cannot write %s (%s)", path, strerror(error));
        return 0;
    }
    return 1;
}
