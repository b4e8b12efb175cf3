// ZOT_SpawnDetached: starts a program that outlives its starter, handing it a secret on its standard
// input instead of its command line (where every user of the machine could read it).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts argv[0] (a path; no search of PATH) with the words of argv, in a session of its own, with a
// pipe as its standard input: input is written to it and the pipe closed before the call returns. The
// starter never waits for the child: with pid null a background thread reaps it when it ends, otherwise
// *pid receives it and the caller reaps it. input may be at most 64 KiB (the pipe takes it at once).
// 1 started; 0 with *error (errno) when it could not be started or its input could not be written (a
// child that ended before reading is not a failure of the start).
int ZOT_SpawnDetached(const std::vector<std::string>& argv, const std::string& input, pid_t* pid,
                      uint32_t* error);
