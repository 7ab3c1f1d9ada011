#pragma once

#include <QProcess>
#include <QString>
#include <atomic>

// A private X server (Xvfb) on a display number nobody uses, stopped with the object.
class CXvfb {
public:
    CXvfb() = default;
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;
    ~CXvfb();

    // Starts the server and waits until it answers; false when none could be started.
    bool Start();
    // ":N", once started.
    const QString& Display() const { return m_sDisplay; }

private:
    bool OwnsLock(int number) const;
    static bool ServerAnswers(const QString& display);

    QProcess m_process;
    QString m_sDisplay;
};

// Plays the person at the keyboard of `display`: once kpcompose's sign-in prompt shows,
// types `password` into it and presses Enter. Gives up when `stop` is set.
void TypePasswordWhenAsked(const QString& display, const QString& password,
                           std::atomic<bool>& stop);
