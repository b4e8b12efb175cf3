/*
 * Lets the first client of a user listen on a local socket and makes later starts hand over to it.
 * Claim tries to connect first: an answer means another client runs, which is sent "restore" and
 * shows itself through RestoreRequested. Without an answer Claim becomes the listener, and
 * OnConnection then serves the later starts from the event loop.
 */
#include "trovsrc/window/ZOT_ClnSingleInstance.h"

#include "libkor/log/ZOT_Report.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kClnInstanceAnswerMs = 2000;

// A folder only this user can enter; created 0700 when missing.
bool ClnPrivateFolder(const QByteArray& path) {
    // An existing folder is fine at this point, since the checks below decide whether it may be
    // used.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link fails the directory test even when it
    // points to a suitable folder.
    if (lstat(path.constData(), &st) != 0) return false;
    // The mask keeps the group and other bits: 0700 gives 0 and passes, 0750 gives 050 and is
    // refused.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

ZOT_ClnSingleInstance::ZOT_ClnSingleInstance(QObject* parent) : QObject(parent) {}

ZOT_ClnSingleInstance::~ZOT_ClnSingleInstance() {
    if (m_server) m_server->close();
}

QString ZOT_ClnSingleInstance::GetSocketPath() {
    const QString name = QString("trovsrc-%1.sock").arg(getuid());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/')) return QString::fromLocal8Bit(runtime) + "/" + name;
    const QString folder = QDir::tempPath() + QString("/trovsrc-%1").arg(getuid());
    if (!ClnPrivateFolder(QFile::encodeName(folder))) return QString();
    return folder + "/" + name;
}

int ZOT_ClnSingleInstance::Claim() {
    const QString path = GetSocketPath();
    if (path.isEmpty()) {
        ZOT_REPORT(4, "ZOT_ClnSingleInstance::Claim: no private folder for the instance socket");
        return -1;
    }
    // Held until Claim returns, so the connection attempt, the removal of the old socket and the
    // listen form one step. Without it, a second start could delete the socket that the first has
    // just begun to listen on.
    QLockFile lock(path + ".lock");
    if (!lock.tryLock(5000)) {
        ZOT_REPORT(4, "ZOT_ClnSingleInstance::Claim: cannot lock %s", qPrintable(path + ".lock"));
        return -1;
    }
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kClnInstanceAnswerMs)) {
            socket.write("restore\n");
            socket.flush();
            socket.waitForBytesWritten(kClnInstanceAnswerMs);
            // A client that accepted the connection but stays silent still counts as running, so
            // this start gives way with 1 all the same.
            if (!socket.waitForReadyRead(kClnInstanceAnswerMs))
                ZOT_REPORT(4, "ZOT_ClnSingleInstance::Claim: the running client did not answer");
            return 1;
        }
    }
    // Nobody answers: whatever socket file is left belongs to a client that ended.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        ZOT_REPORT(4, "ZOT_ClnSingleInstance::Claim: cannot listen on %s - %s", qPrintable(path),
                   qPrintable(m_server->errorString()));
        return -1;
    }
    connect(m_server, &QLocalServer::newConnection, this, &ZOT_ClnSingleInstance::OnConnection);
    return 0;
}

void ZOT_ClnSingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            // A line may arrive in pieces; an incomplete one stays buffered until the next
            // readyRead.
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine(64).trimmed();
            if (line == "restore") {
                ZOT_REPORT(3,
                           "ZOT_ClnSingleInstance: another start of the client asked to restore this window");
                emit RestoreRequested();
            }
            // The other start is waiting for this reply, and gets it whatever the line said.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
