// ZOT_PrivateFolder: whether a folder the server keeps its state, reports or downloads in is its own:
// owned by the server's account and writable by no other, links to it followed (a link to a folder of
// another account, or to one anybody may write, is refused as that folder is), and reached only through
// folders that no other account can change under it (each owned by root or the server's account and
// writable by no other, unless sticky with the server's or root's entry in it).
#pragma once

#include <string>

class ZOT_PrivateFolder {
public:
    ZOT_PrivateFolder() = delete;

    // Why path may not hold the server's files ("is owned by another account (uid 1000)", "may be
    // written by other accounts (mode 0777)", "is not a folder", "lies in /srv, which may be written by
    // other accounts (mode 0777)"), or empty when it may or does not exist yet in a safe place (the server
    // makes it private). With rootMayOwn a folder of root's is taken as well (one the server only reads
    // from, as the installed web files are).
    static std::string Fault(const char* path, bool rootMayOwn = false);
};
