#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

// The diagnostic log "MCLog.tmp": UTF-16LE with a byte-order mark, one time-stamped
// entry per WriteLog. Logging is off until OpenLog has run (kpcompose does so at
// start-up only when "FileLoggingLevel" is 1). Every entry opens, appends and closes
// the file, so a crash loses nothing that was logged. Thread-safe.
class CLogs {
public:
    CLogs() = default;
    virtual ~CLogs() = default;
    CLogs(const CLogs&) = delete;
    CLogs& operator=(const CLogs&) = delete;

    // The process-wide instance.
    static CLogs& Instance();

    bool OpenLog(const QString& folder, const QString& fileName = {});
    void WriteLog(const QString& message, const char* context = nullptr);
    // Whether entries are written: a caller on a hot path formats nothing otherwise.
    bool IsOn() const { return m_bOn.load(std::memory_order_relaxed); }

    // The full path of the log file; empty while logging is off.
    QString LogFilePath() const;

    // Test hooks: switch logging off again and fix the clock used for time stamps.
    void ResetForTesting();
    void SetClockForTesting(std::function<QDateTime()> clock);

private:
    mutable std::mutex m_mutex;
    QString m_sLogFilePath;
    QString m_sPendingText;
    std::function<QDateTime()> m_clock;
    std::atomic<bool> m_bOn{false};
};

inline constexpr const char* kLogFileName = "MCLog.tmp";
// Files larger than this are emptied when the log is opened.
inline constexpr qint64 kLogTrimSize = 1048576;

// The per-user data folder ($XDG_STATE_HOME/Tallowind Incorporated/Tallowind Kitepost/),
// created when missing; ends with '/'.
bool GetUserDataFolder(QString& folder);
bool OpenLog(const QString& folder, const QString& fileName = {});
// Whether WriteLog writes anything (logging was opened).
inline bool IsLogOn() { return CLogs::Instance().IsOn(); }
// A null context selects the entry form without context.
void WriteLog(const QString& message, const char* context = nullptr);
inline void WriteLog(const QString& message, const QString& context) {
    WriteLog(message, context.toUtf8().constData());
}

// One entry exactly as it is appended to the file (before UTF-16 encoding), after
// redaction; `time` is the local time of the entry.
QString FormatLogEntry(const QString& message, const char* context, const QDateTime& time);

// Session cookies, Authorization values and passwords never reach the log: the values
// of Cookie, Set-Cookie, Authorization and Proxy-Authorization header lines become
// "<redacted>" (cookie names stay), and so do password fields of form bodies.
QString RedactSecrets(const QString& message);
