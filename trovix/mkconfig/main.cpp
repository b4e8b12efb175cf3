// trovix-mkconfig: writes the default product configuration that trovix ships (run by the build).
//   trovix-mkconfig <path> [product id]
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <path> [product id]\n", argv[0]);
        return 2;
    }
    uint32_t product = argc > 2 ? static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)) : QEL_PRODUCT_TOOL;
    QEL_Config config(product);
    uint32_t error = 0;
    if (!config.Init(argv[1], &error) || !config.SaveConfig(&error)) {
        fprintf(stderr, "%s: cannot write %s (error %u)\n", argv[0], argv[1], error);
        return 1;
    }
    // The shipped defaults hold no secret: every user who runs trovix (or builds it) reads them.
    if (chmod(argv[1], 0644) != 0) {
        fprintf(stderr, "%s: cannot make %s readable (error %d)\n", argv[0], argv[1], errno);
        return 1;
    }
    return 0;
}
