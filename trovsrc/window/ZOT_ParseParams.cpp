/*
 * Turns the program's argument words into text fields of a config object, the latest key word
 * deciding which field takes the values after it; ParseParams runs the same parse under its own
 * name.
 */
#include "trovsrc/window/ZOT_ParseParams.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <string>

int ZOT_ParseCommandLine(ZOT_ConfigObj* target, int argc, char** argv, const char* source) {
    // With no words to take, the parse succeeds and leaves target as it was.
    if (!target || argc < 2 || !argv) return 1;
    ZOT_Field* current = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        // A value cannot begin with '-': "-5" opens a field named 5.
        if (word[0] == '-') {
            const char* key = word + 1;
            ZOT_Field* field = nullptr;
            if (!target->GetFieldByName(key, &field)) {
                target->AddField(key, "", 1);
                field = nullptr;
                if (!target->GetFieldByName(key, &field) || !field) {
                    ZOT_REPORT(5, "%s: Internal error 1123.\n", source);
                    return 0;
                }
            }
            current = field;
            continue;
        }
        if (!current) return 0;
        const char* old = current->GetValue();
        // A repeated key goes on filling its field: "-dir a -dir b" gives "a b".
        if (!old || !*old) {
            current->SetValue(word);
        } else {
            // Grown as needed: a long value is kept whole rather than cut at a fixed buffer.
            std::string value(old);
            value += ' ';
            value += word;
            current->SetValue(value.c_str());
        }
    }
    return 1;
}

int ParseParams(ZOT_ConfigObj* target, int argc, char** argv) {
    return ZOT_ParseCommandLine(target, argc, argv, "ParseParams");
}
