/*
 * Starts a private virtual X server for tests and types a password into a dialog shown on it.
 * Start picks a display number and launches the server. It reports success only once the lock file
 * names its own process and a probe client reaches the display. The destructor stops any process
 * still running, and TypePasswordWhenAsked drives the keyboard with xdotool on a given display.
 */
#include "support/Xvfb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

bool CXvfb::Start() {
    // Starting at 100 + pid % 400 spreads parallel test programs apart: pid 1234 tries 134, 141,
    // 148 and so on in steps of 7, up to 999.
    for (int number = 100 + int(QCoreApplication::applicationPid() % 400); number < 1000;
         number += 7) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), "-screen", "0",
                                                 "1280x1024x24", "-nolisten", "tcp"});
        // If the server program cannot be started at all, the search ends instead of trying
        // another number.
        if (!m_process.waitForStarted(5000)) return false;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        QElapsedTimer clock;
        clock.start();
        // Polls every 50 ms for up to 10 seconds; a server that exits, for instance because the
        // number was taken, ends the wait early and the next number is tried.
        while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            // The socket appears before the server answers: wait for an answer, from
            // our own server (another test may have taken the number meanwhile, and
            // then its server would answer while ours has given up).
            if (QFile::exists(socket) && OwnsLock(number) &&
                ServerAnswers(QStringLiteral(":%1").arg(number))) {
                m_sDisplay = QStringLiteral(":%1").arg(number);
                return true;
            }
            QThread::msleep(50);
        }
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    return false;
}
CXvfb::~CXvfb() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Gives the server five seconds to end after terminate() before killing it.
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// The X server writes its process id into the display's lock file.
bool CXvfb::OwnsLock(int number) const {
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    // The lock file holds the pid as text, possibly padded with spaces and a newline, so it is
    // trimmed before the comparison.
    return lock.open(QIODevice::ReadOnly) &&
           lock.readAll().trimmed().toLongLong() == m_process.processId();
}

bool CXvfb::ServerAnswers(const QString& display) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("xdotool"), {"getdisplaygeometry"});
    // A client that gets the screen size back with exit code 0 proves that the server accepts
    // connections.
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

void TypePasswordWhenAsked(const QString& display, const QString& password,
                           std::atomic<bool>& stop) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    auto xdotool = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    };
    while (!stop) {
        // The anchored pattern matches only that exact window title, and only the first window id
        // listed is used.
        const QString window =
            xdotool({"search", "--onlyvisible", "--name", "^Enter OWA Password$"})
                .section('\n', 0, 0);
        if (!window.isEmpty()) {
            xdotool({"windowfocus", "--sync", window});
            // The user name is there and has the focus; the password is next.
            xdotool({"key", "--clearmodifiers", "Tab"});
            xdotool({"type", "--delay", "20", password});
            xdotool({"key", "Return"});
            // Makes a single attempt: after typing, the function returns whether or not the
            // sign-in worked.
            return;
        }
        QThread::msleep(200);
    }
}
