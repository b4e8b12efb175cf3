#include "libkor/text/ZOT_FormText.h"

#include "libkor/text/ZOT_Escape.h"

namespace {

constexpr std::string_view kStandIn = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string ZOT_FormShown(std::string_view text) {
    // The HTML escape decides what becomes U+FFFD; its entities are undone as a browser undoes them.
    const std::string html = ZOT_EscapeHtml(text);
    static const struct {
        std::string_view entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string shown;
    shown.reserve(html.size());
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        bool entity = false;
        if (c == '&')
            for (const auto& e : kEntities)
                if (html.compare(i, e.entity.size(), e.entity) == 0) {
                    shown += e.c;
                    i += e.entity.size();
                    entity = true;
                    break;
                }
        if (!entity) shown += html[i++];
    }
    return shown;
}

bool ZOT_FormHasStandIn(std::string_view typed) {
    return typed.find(kStandIn) != std::string_view::npos;
}

bool ZOT_FormTakeBack(std::string_view typed, std::string_view before, std::string* value) {
    if (typed == ZOT_FormShown(before)) {
        value->assign(before);
        return true;
    }
    if (ZOT_FormHasStandIn(typed)) return false;
    value->assign(typed);
    return true;
}

bool ZOT_FormTakeBackList(const std::vector<std::string>& typed, const std::vector<std::string>& before,
                          std::vector<std::string>* values, std::string* refused) {
    std::vector<std::string> shown;
    shown.reserve(before.size());
    for (const std::string& path : before)
        shown.push_back(ZOT_FormShown(path));
    std::vector<bool> taken(before.size(), false);
    values->clear();
    for (const std::string& piece : typed) {
        size_t match = before.size();
        for (size_t k = 0; k < before.size() && match == before.size(); ++k)
            if (!taken[k] && shown[k] == piece) match = k;
        if (match < before.size()) {
            taken[match] = true;
            values->push_back(before[match]);
        } else if (ZOT_FormHasStandIn(piece)) {
            *refused = piece;
            return false;
        } else {
            values->push_back(piece);
        }
    }
    return true;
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
            piece += ';';
            ++i;
        } else {
            finish();
        }
    }
    finish();
    return paths;
}
