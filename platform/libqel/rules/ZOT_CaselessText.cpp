#include "libqel/rules/ZOT_CaselessText.h"

std::string ZOT_CaselessText::Fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
    return folded;
}

bool ZOT_CaselessText::HasLetters(std::string_view text) {
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

size_t ZOT_CaselessText::Find(std::string_view subject, std::string_view folded) {
    const size_t m = folded.size();
    if (m == 0) return 0;
    if (m > subject.size()) return std::string_view::npos;
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    const auto first = static_cast<unsigned char>(folded[0]);
    const size_t last = subject.size() - m;
    for (size_t i = 0; i <= last; ++i)
        if (kFold[s[i]] == first && SameFolded(subject.data() + i + 1, folded.data() + 1, m - 1)) return i;
    return std::string_view::npos;
}
