// trovix-mkconfig: writes the default product configuration that trovix ships (run by the build).
//   trovix-mkconfig <path> [product id]
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

void ShowUsage(FILE* out, const char* program) {
    fprintf(out,
            "usage: %s <path> [product id]\n"
            "Writes the default product configuration to <path>, a file of the current folder when it\n"
            "names no folder (product id: a number, %u by default).\n",
            program, static_cast<unsigned>(QEL_PRODUCT_TOOL));
}

// A product id is a decimal number and nothing else.
int ParseProduct(const char* text, uint32_t* product) {
    if (!*text) return 0;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    errno = 0;
    const unsigned long value = strtoul(text, nullptr, 10);
    if (errno || value > 0xFFFFFFFFul) return 0;
    *product = static_cast<uint32_t>(value);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        ShowUsage(stdout, argv[0]);
        return 0;
    }
    // Options are asked for by name only: any other word that starts with '-' is a mistake, never a
    // file to write.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            ShowUsage(stderr, argv[0]);
            return 2;
        }
    uint32_t product = QEL_PRODUCT_TOOL;
    if (argc < 2 || argc > 3 || !argv[1][0] || (argc == 3 && !ParseProduct(argv[2], &product))) {
        ShowUsage(stderr, argv[0]);
        return 2;
    }
    QEL_Config config(product);
    uint32_t error = 0;
    // The argument is a path as the usage says: a bare name is a file of the current folder, never the
    // configuration of that name in the system's folder.
    const std::string path = strchr(argv[1], '/') ? argv[1] : std::string("./") + argv[1];
    if (!config.Init(path.c_str(), &error) || !config.SaveConfig(&error)) {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], ZOT_GetErrorText(error).c_str());
        return 1;
    }
    // The shipped defaults hold no secret: every user who runs trovix (or builds it) reads them.
    if (chmod(argv[1], 0644) != 0) {
        fprintf(stderr, "%s: cannot make %s readable: %s\n", argv[0], argv[1], strerror(errno));
        return 1;
    }
    return 0;
}
