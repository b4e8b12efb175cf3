// ZOT_ClnSingleInstance: one client per user — a local socket in the user's runtime folder; a second
// start asks the running client to come to the front and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// GUI thread only.
class ZOT_ClnSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit ZOT_ClnSingleInstance(QObject* parent = nullptr);
    ~ZOT_ClnSingleInstance() override;

    // "$XDG_RUNTIME_DIR/trovsrc-<uid>.sock"; without a runtime folder the socket lives in a private
    // 0700 folder "trovsrc-<uid>" under the temporary folder. Empty when that folder is not safe to
    // use (not a directory of this user, or open to others).
    [[nodiscard]] static QString GetSocketPath();

    // Under a lock file, so that two starts never both listen: when a client answers on the socket it
    // is sent a restore request (its answer awaited at most 2 s) and 1 is returned; otherwise a stale
    // socket is removed, this process listens and 0 is returned. -1 when no socket can be had (the
    // client then runs without the check).
    int Claim();

signals:
    // A second start asked this client to come to the front.
    void RestoreRequested();

private:
    void OnConnection();

    QLocalServer* m_server = nullptr;
};
