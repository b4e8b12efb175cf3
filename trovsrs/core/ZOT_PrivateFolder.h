// ZOT_PrivateFolder: whether a folder the server keeps its state, reports or downloads in is its own:
// owned by the server's account and writable by no other, links to it followed (a link to a folder of
// another account, or to one anybody may write, is refused as that folder is).
#pragma once

#include <string>

class ZOT_PrivateFolder {
public:
    ZOT_PrivateFolder() = delete;

    // Why path may not hold the server's files ("is owned by another account (uid 1000)", "may be
    // written by other accounts (mode 0777)", "is not a folder"), or empty when it may or does not
    // exist yet (the server makes it private).
    static std::string Fault(const char* path);
};
