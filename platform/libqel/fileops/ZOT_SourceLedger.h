// ZOT_SourceLedger: the entries a job took (copied for a move, archived for Compress and Move, written
// by a job that then failed), each as it was when taken: device, inode, size and change time. The job
// later removes them newest first, each only while it is still that entry unchanged; whatever changed
// or was added since stays where it is, and the sink is told.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ZOT_FileOpSink;
struct stat;

class ZOT_SourceLedger {
public:
    // taken: how the entries were taken, for messages ("copied", "archived" ...).
    explicit ZOT_SourceLedger(const char* taken) : m_taken(taken) {}

    // The folder the entries of a group lie below: it is opened as its path says (the user chose it);
    // the folders below it are opened without following a link (without a root: none from "/" on).
    void SetRoot(uint32_t group, const std::string& root) { m_roots[group] = root; }
    // Records the entry at path (absolute) as st describes it, under one group (an input of the job).
    // A folder is recorded before what is below it, so that removal empties it first.
    void Record(uint32_t group, const std::string& path, const struct stat& st);
    // Removes the entries of a group, newest first; a folder only once empty. 1 when every one of
    // them is gone (also when one was gone already); else the reasons went to the sink.
    int RemoveUnchanged(uint32_t group, ZOT_FileOpSink* sink);
    [[nodiscard]] int Holds(uint32_t group) const;
    void Clear() {
        m_entries.clear();
        m_roots.clear();
    }

private:
    struct Entry {
        std::string path;
        uint32_t group;
        bool folder;
        uint64_t dev, ino, size;
        int64_t ctimeSec, ctimeNsec, mtimeSec, mtimeNsec;
    };

    [[nodiscard]] bool Unchanged(const Entry& e, const struct stat& st) const;
    int RemoveOne(const Entry& e, ZOT_FileOpSink* sink);

    // For a folder that could not be removed: what stays in it, as a text naming those that were taken
    // but could not be deleted and those that were never taken.
    std::string WhatStays(int parent, const char* name, const Entry& e) const;

    std::string m_taken;
    std::map<uint32_t, std::string> m_roots;
    std::vector<Entry> m_entries;
    // Files of several names that lost one name here: that changed their change time, not them.
    std::set<std::pair<uint64_t, uint64_t>> m_unlinkedShared;
};
