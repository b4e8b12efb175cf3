// ZOT_PdfDocument: a PDF document on libharu: pages with header and footer texts, UTF-8 text through
// TrueType fonts found with fontconfig, and the space bookkeeping that tables and charts share.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/pdf/ZOT_PdfPage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _HPDF_Doc_Rec;
struct _HPDF_Dict_Rec;
struct _HPDF_Stream_Rec;
class ZOT_PdfSpool;

// Page layouts (the first argument of Init).
enum : uint32_t {
    ZOT_PDF_A4_PORTRAIT = 0,
    ZOT_PDF_A4_LANDSCAPE = 1,
    ZOT_PDF_LETTER_PORTRAIT = 2,
    ZOT_PDF_LETTER_LANDSCAPE = 3,
};

class ZOT_PdfDocument : public ZOT_Object {
public:
    ZOT_PdfDocument();
    ~ZOT_PdfDocument() override;
    ZOT_PdfDocument(const ZOT_PdfDocument&) = delete;
    ZOT_PdfDocument& operator=(const ZOT_PdfDocument&) = delete;

    // Starts the document (streaming off): page layout, the title, author and keywords of its properties, and
    // the families of the default font (body text) and caption font (titles), e.g. "DejaVu Sans" or a GUI
    // font text "Sans Serif,9,-1,5,50,0,0,0,0,0". A family that cannot be used falls back to DejaVu Sans.
    int Init(uint32_t layout, const char* title, const char* author, const char* keywords,
             const char* defaultFont, const char* captionFont);
    // Streaming, for documents of any length: from now on, when a page is added the previous one is
    // sealed: its header and footer are drawn (all but the page total, which Save adds), its content
    // moves to a private spool file in spoolFolder (TMPDIR when null or empty) and leaves memory.
    // Memory then holds the current page and a small record per page. Call after Init, before the
    // first page, and set the header and footer texts before the second page is added. Drawing on a sealed
    // page is refused. Save finishes a streaming document and removes the spool: later AddPage and Save calls
    // fail. 1, or 0 with a log line when the spool cannot be created.
    int SetStreaming(const char* spoolFolder);
    [[nodiscard]] int IsStreaming() const { return m_streaming; }
    // Adds a page that becomes the current page; elements start at its top. 0 with a log line when
    // the previous page cannot be sealed (streaming: the spool cannot be written).
    int AddPage();
    int AddPage(ZOT_PdfPage** page);
    // Draws the headers and footers and writes the file (a temporary file in the same folder, renamed
    // over the target, so a failed save leaves no partial file). Without streaming it may be called
    // again after more pages.
    int Save(const char* path);
    // The largest file Save writes: at most (and by default) 4 GiB - 1, since the library records object
    // offsets in 32 bits and a longer file would carry a broken cross-reference table. A Save that
    // would go past it fails with a log line and leaves no file.
    void SetMaxFileSize(uint64_t bytes) { m_maxFileSize = bytes < kMaxFileSize ? bytes : kMaxFileSize; }
    static constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
    // The errno of the last SetStreaming or Save that failed on a file, else that of the page spool once
    // a sealed page could not be written to it (a full disk while pages are added); 0 when the library
    // failed, or nothing did. Callers say why in words.
    [[nodiscard]] int GetErrno() const;

    [[nodiscard]] _HPDF_Dict_Rec* GetDefaultFont() const { return m_defaultFont; }
    [[nodiscard]] _HPDF_Dict_Rec* GetCaptionFont() const { return m_captionFont; }
    [[nodiscard]] _HPDF_Dict_Rec* GetHeaderFont() const { return m_headerFont; }
    // Files the three fonts were loaded from.
    [[nodiscard]] const std::string& GetDefaultFontFile() const { return m_defaultFontFile; }
    [[nodiscard]] const std::string& GetCaptionFontFile() const { return m_captionFontFile; }
    [[nodiscard]] const std::string& GetHeaderFontFile() const { return m_headerFontFile; }

    [[nodiscard]] ZOT_PdfPage* GetCurrentPage() const {
        return m_pages.empty() ? nullptr : m_pages.back().get();
    }
    // The page with the number (1 for the first), nullptr when there is none.
    [[nodiscard]] ZOT_PdfPage* GetPage(uint32_t number) const {
        return number >= 1 && number <= m_pages.size() ? m_pages[number - 1].get() : nullptr;
    }
    [[nodiscard]] uint32_t GetTotalPageCount() const { return static_cast<uint32_t>(m_pages.size()); }

    // Header band: when shown (the default) it is filled with the colour, else a rule is drawn.
    void ShowHeaderBackground(int show) { m_showHeaderBackground = show ? 1 : 0; }
    void SetHeaderBackground(float red, float green, float blue) { m_headerBackground = {red, green, blue}; }
    [[nodiscard]] int IsHeaderBackgroundShown() const { return m_showHeaderBackground; }
    [[nodiscard]] tagZOT_PDF_COLOR GetHeaderBackground() const { return m_headerBackground; }

    // Texts of every page, set before Save (streaming: before the first page is sealed); longer texts keep
    // their first 259 bytes (whole characters).
    [[nodiscard]] const char* GetHeaderLeft() const { return m_headerLeft; }
    void SetHeaderLeft(const char* text);
    [[nodiscard]] const char* GetHeaderRight() const { return m_headerRight; }
    void SetHeaderRight(const char* text);
    [[nodiscard]] const char* GetFooterLeft() const { return m_footerLeft; }
    void SetFooterLeft(const char* text);
    [[nodiscard]] const char* GetFooterRight() const { return m_footerRight; }
    void SetFooterRight(const char* text);

    // Content area of every page, in points from the bottom-left corner.
    [[nodiscard]] float GetContentLeft() const { return m_margin; }
    [[nodiscard]] float GetContentRight() const { return m_pageWidth - m_margin; }
    [[nodiscard]] float GetContentWidth() const { return m_pageWidth - 2 * m_margin; }
    [[nodiscard]] float GetContentTop() const;
    [[nodiscard]] float GetContentBottom() const;

    // The page on which an element of the height fits below the cursor: the current page, or a new
    // one when the rest of the current page is too small (a page that is still empty is kept).
    ZOT_PdfPage* Reserve(float height);
    // Reserve for an element under a title: marginTop above the title (dropped at the top of a page
    // that is still empty), titleHeight for the title (none drawn when 0), then height. *top is where
    // the element begins, below the title. nullptr when no page can be added.
    ZOT_PdfPage* ReserveTitled(const char* title, float titleHeight, float marginTop, float height,
                               float* top);

    [[nodiscard]] _HPDF_Doc_Rec* GetHandle() const { return m_pdf; }
    // 0 and a log line when libharu reported an error since the last check (which clears it).
    int CheckError(const char* caller);
    [[nodiscard]] uint32_t GetLastError() const { return m_lastError; }

    // The TrueType file of a font family through fontconfig ("" when none can be used).
    static std::string FindFontFile(const char* family, bool bold);

private:
    static void ErrorHandler(unsigned long error, unsigned long detail, void* user);
    _HPDF_Dict_Rec* LoadFont(const char* family, bool bold, std::string* file);
    // Header, footer texts and rules; the "Page N of M" text too when withTotal.
    void Decorate(ZOT_PdfPage* page, bool withTotal);
    void DrawPageTotal(ZOT_PdfPage* page);
    // Streaming: decorates the page (all but its total) and moves its content to the spool.
    int Seal(ZOT_PdfPage* page, const char* caller);
    // Moves the page's open content stream to the spool, in its place a stream reading it back.
    int SpoolContents(ZOT_PdfPage* page, const char* caller);
    // Moves the page object's entries to the spool; the library writes them back through
    // WriteSealedEntries.
    int SpoolPageEntries(ZOT_PdfPage* page, const char* caller);
    static unsigned long WriteSealedEntries(_HPDF_Dict_Rec* dict, _HPDF_Stream_Rec* out);
    // Streaming Save: seals the last page and appends each page's total to its content.
    int FinishStreaming();
    int WriteFile(const char* path);
    void ResetStreaming();
    int ShareResources(_HPDF_Dict_Rec* page);

    _HPDF_Doc_Rec* m_pdf = nullptr;
    _HPDF_Dict_Rec* m_defaultFont = nullptr;
    _HPDF_Dict_Rec* m_captionFont = nullptr;
    _HPDF_Dict_Rec* m_headerFont = nullptr;
    std::string m_defaultFontFile;
    std::string m_captionFontFile;
    std::string m_headerFontFile;
    std::map<std::string, std::string> m_loadedFonts; // file -> libharu font name
    std::vector<std::unique_ptr<ZOT_PdfPage>> m_pages;
    uint32_t m_layout = ZOT_PDF_A4_PORTRAIT;
    float m_pageWidth = 595.276f;
    float m_pageHeight = 841.89f;
    float m_margin = 36.0f;
    int m_showHeaderBackground = 1;
    tagZOT_PDF_COLOR m_headerBackground = {0.17f, 0.31f, 0.52f};
    char m_headerLeft[260] = {};
    char m_headerRight[260] = {};
    char m_footerLeft[260] = {};
    char m_footerRight[260] = {};
    int m_streaming = 0;
    uint64_t m_maxFileSize = kMaxFileSize;
    int m_errno = 0;
    int m_finished = 0;     // a streaming document was saved
    size_t m_firstOpen = 0; // streaming: pages before this index are sealed
    std::unique_ptr<ZOT_PdfSpool> m_spool;
    struct SealedEntries {
        uint32_t objectId; // of the page object; pages are made in rising order
        uint32_t length;
        uint64_t offset;
    };
    std::vector<SealedEntries> m_sealedEntries;
    _HPDF_Stream_Rec* m_scratch = nullptr;       // streaming: a memory stream for passing bytes on
    _HPDF_Dict_Rec* m_sharedResources = nullptr; // streaming: the resources of every page
    _HPDF_Dict_Rec* m_sharedFonts = nullptr;
    uint32_t m_pendingError = 0;
    uint32_t m_pendingDetail = 0;
    uint32_t m_lastError = 0;
};
