#include "libkor/system/ZOT_CommandLine.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

namespace {

// The splitter; unpaired (when given) gets the place of the first quote the rules leave without a
// partner, npos when there is none.
std::vector<std::string> Split(std::string_view line, size_t* unpaired) {
    std::vector<std::string> words;
    size_t lone = std::string_view::npos;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false; // inside double quotes
        size_t opened = 0;   // where the open double quote stands
        while (i < n && (quoted || !IsBlank(line[i]))) {
            char c = line[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Inside double quotes a single quote is an ordinary character, so backslashes before it
                // stay as they are.
                if (i < n && (line[i] == '"' || (line[i] == '\'' && !quoted))) {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word += line[i];
                        ++i;
                    }
                    // An even count leaves the quote to the next pass, where it acts.
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (c == '\'' && !quoted) {
                const size_t close = line.find('\'', i + 1);
                if (close == std::string_view::npos) {
                    // An apostrophe with no partner is a letter, as in "don't".
                    if (lone == std::string_view::npos) lone = i;
                    word += c;
                    ++i;
                    continue;
                }
                word.append(line.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                opened = i;
                ++i;
                continue;
            }
            word += c;
            ++i;
        }
        if (quoted && lone == std::string_view::npos) lone = opened;
        words.push_back(std::move(word));
    }
    if (unpaired) *unpaired = lone;
    return words;
}

} // namespace

std::vector<std::string> ZOT_SplitCommandLine(std::string_view line) {
    return Split(line, nullptr);
}

std::string ZOT_FindUnpairedQuote(std::string_view line) {
    size_t at = std::string_view::npos;
    Split(line, &at);
    if (at == std::string_view::npos) return std::string();
    return std::string("the ") + line[at] + " at character " + std::to_string(at + 1) + " has no closing " +
           line[at] + " (quote it as \\" + line[at] + " or inside the other quotes)";
}

std::string ZOT_QuoteArgument(std::string_view argument) {
    bool needs = argument.empty();
    for (char c : argument)
        if (IsBlank(c) || c == '"' || c == '\'') needs = true;
    if (!needs) return std::string(argument);
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(slashes, '\\');
            out += c;
        }
        slashes = 0;
    }
    // Backslashes before the closing quote are doubled so that they stay literal.
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

std::string ZOT_JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0) line += ' ';
        line += ZOT_QuoteArgument(arguments[k]);
    }
    return line;
}
