// ZOT_AdminLink: how an administration dialog reaches the server. The interface is taken afresh for
// every step (the main window may reconnect while a modal dialog runs), a step starts only on a live
// connection, and a call that failed because the connection went is told apart from a refused one.
#pragma once

#include <functional>

class QWidget;
class ZOT_SearchInterface;

class ZOT_AdminLink {
public:
    // Answers the connection in use now; null when there is none.
    using Source = std::function<ZOT_SearchInterface*()>;

    // The interface the dialog was given (borrowed), used until SetSource names another source.
    explicit ZOT_AdminLink(ZOT_SearchInterface* searchInterface);
    void SetSource(Source source) { m_source = std::move(source); }

    // The interface when it is connected, else null.
    [[nodiscard]] ZOT_SearchInterface* Get() const;
    // 1 when the connection is gone: no interface, no transport link, or the last call ended in a
    // transport failure (a refused call leaves the link usable and answers 0).
    [[nodiscard]] int IsLost() const;

    // "The connection to the server was lost." through the prompt seam.
    static void ShowLost(QWidget* parent);

private:
    Source m_source;
};
