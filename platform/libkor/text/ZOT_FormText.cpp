/*
 * Turns texts and path lists into the spelling a form field can show, and maps what the field
 * sends back to the original bytes. Nothing is unescaped on the way back: the old value is spelled
 * again and compared, and a match returns the old value, anything else the typed text. For lists
 * this needs the same maxBytes in both directions.
 */
#include "libkor/text/ZOT_FormText.h"

#include "libkor/text/ZOT_Escape.h"

#include <deque>
#include <unordered_map>

std::string ZOT_FormShown(std::string_view text) {
    // A text the log escape leaves as it is holds nothing the plain-text escape spells but '\'.
    if (ZOT_EscapeLogText(text) == text) return std::string(text);
    // Escapes the whole text, backslashes included: C:\dir stays as it is above, but with a tab in
    // it the backslash is doubled too.
    return ZOT_EscapePlain(text);
}

std::string ZOT_FormTakeBack(std::string_view typed, std::string_view before) {
    return std::string(typed == ZOT_FormShown(before) ? before : typed);
}

std::string ZOT_FormTakeBackName(std::string_view typed, std::string_view before) {
    return std::string(typed == ZOT_ShownName(before) ? before : typed);
}

std::string ZOT_JoinPathList(const std::vector<std::string>& paths, size_t maxBytes) {
    std::string text;
    for (const std::string& path : paths) {
        std::string written;
        written.reserve(path.size());
        for (const char c : path) {
            written += c;
            if (c == ';') written += ';';
        }
        // Counts the doubled ';' and the separator. With maxBytes 9, "/a;b" takes 5 bytes and
        // "/cd" 4 more; the first path that does not fit ends the list, even if a later one would.
        const size_t extra = written.size() + (text.empty() ? 0 : 1);
        if (maxBytes != std::string::npos && text.size() + extra > maxBytes) break;
        if (!text.empty()) text += ';';
        text += written;
    }
    return text;
}

std::vector<std::string> ZOT_SplitPathList(std::string_view text) {
    std::vector<std::string> paths;
    std::string piece;
    auto finish = [&] {
        size_t skip = 0;
        while (skip < piece.size() && (piece[skip] == ' ' || piece[skip] == '\t'))
            ++skip;
        // Blanks alone are a gap between separators, not a name.
        if (skip < piece.size() && (piece[skip] == '/' || piece[skip] == '\\')) piece.erase(0, skip);
        if (skip < piece.size()) paths.push_back(piece);
        piece.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';') {
            piece += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == ';') {
            // Pairs are taken from the left, so "/a;;;/b" gives "/a;" and "/b".
            piece += ';';
            ++i;
        } else {
            finish();
        }
    }
    finish();
    return paths;
}

namespace {

std::vector<std::string> ShownNames(const std::vector<std::string>& paths) {
    std::vector<std::string> shown;
    shown.reserve(paths.size());
    for (const std::string& path : paths)
        shown.push_back(ZOT_ShownName(path));
    return shown;
}

} // namespace

std::string ZOT_FormShownPaths(const std::vector<std::string>& paths, size_t maxBytes) {
    return ZOT_JoinPathList(ShownNames(paths), maxBytes);
}

std::vector<std::string> ZOT_FormTakeBackPaths(std::string_view text, const std::vector<std::string>& before,
                                               size_t maxBytes) {
    const std::vector<std::string> shown = ShownNames(before);
    if (text == ZOT_JoinPathList(shown, maxBytes)) return before;
    // Each spelling's paths in order; one spelling names one path, but a list may hold a path twice.
    std::unordered_map<std::string_view, std::deque<size_t>> bySpelling;
    // The keys are views into shown, which must stay unchanged while the map is in use. k also
    // indexes before, because ShownNames keeps the order.
    for (size_t k = 0; k < shown.size(); ++k)
        bySpelling[shown[k]].push_back(k);
    std::vector<std::string> paths;
    for (const std::string& piece : ZOT_SplitPathList(text)) {
        const auto found = bySpelling.find(piece);
        if (found == bySpelling.end() || found->second.empty()) {
            paths.push_back(piece);
            continue;
        }
        paths.push_back(before[found->second.front()]);
        // A spelling sent more often than before held it counts as typed from then on.
        found->second.pop_front();
    }
    return paths;
}
