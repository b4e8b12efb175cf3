// ZOT_Console: the keyboard and the progress line of console programs.
//
// Keys are read only when standard input is a terminal: a program fed from a pipe or a file never
// has its input eaten by a wait, and no key can end a wait there. While a ZOT_ConsoleKeys object
// lives, the terminal gives single keys without echo; its destructor restores the settings.
#pragma once

#include <cstdint>
#include <string>

// The Esc key as ZOT_GetChar returns it.
inline constexpr int ZOT_KEY_ESC = 27;

// 1 when standard input is a terminal.
int ZOT_IsConsoleInput();
// 1 when standard output is a terminal.
int ZOT_IsConsoleOutput();
// Puts standard output under watch: from now on the first write to it that fails keeps its reason
// (stdio itself forgets it, and may drop what it could not write). Call before the first output. 1, or 0
// when the stream cannot be made (output then goes on unwatched).
int ZOT_WatchConsoleOutput();
// Hands what standard output still buffers to it: 1 when everything written there reached it; 0 with
// *error (errno; EIO when no reason is known) when a write failed, now or before (a full disk, a closed
// output), so that the program can say so and fail.
int ZOT_FlushConsoleOutput(int* error);
// 1 when a key is waiting (always 0 when standard input is not a terminal).
int ZOT_KbHit();
// The next key (waits for one); -1 when standard input is not a terminal or is closed.
int ZOT_GetChar();

class ZOT_ConsoleKeys {
public:
    ZOT_ConsoleKeys();
    ~ZOT_ConsoleKeys();
    ZOT_ConsoleKeys(const ZOT_ConsoleKeys&) = delete;
    ZOT_ConsoleKeys& operator=(const ZOT_ConsoleKeys&) = delete;
    // 1 when Esc was pressed since the last call; other keys are dropped.
    int IsEscPressed();

private:
    int m_active = 0;
    unsigned char m_saved[64] = {}; // the terminal settings to restore (a struct termios)
};

// The progress of a wait: on a terminal one line that overwrites itself; elsewhere nothing (a pipe or
// a log file gets the outcome, not a stream of intermediate counts).
class ZOT_ConsoleProgress {
public:
    explicit ZOT_ConsoleProgress(int terminal = ZOT_IsConsoleOutput()) : m_terminal(terminal) {}
    ~ZOT_ConsoleProgress() { Finish(); }
    ZOT_ConsoleProgress(const ZOT_ConsoleProgress&) = delete;
    ZOT_ConsoleProgress& operator=(const ZOT_ConsoleProgress&) = delete;
    void Show(const char* text);
    // Clears the self-overwriting line so that the next output starts at the left.
    void Finish();

private:
    int m_terminal;
    int m_lineShown = 0;
    std::string m_last;
};
