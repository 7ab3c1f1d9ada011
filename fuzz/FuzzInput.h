#pragma once

// What every fuzz target shares: turning libFuzzer's bytes into the inputs the readers
// take. The bytes stay as they came (no validation): hostile servers and files send
// anything, invalid UTF-8 included.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString Text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(Bytes(data, size));
}

// A server's answer. An input that starts with "HTTP/" carries its own status line and
// headers up to the first blank line (as the seed pages may); anything else is a body
// answered with 200 and an HTML content type.
struct Answer {
    unsigned status = 200;
    QString headers;
    QByteArray body;
};

inline Answer SplitAnswer(const uint8_t* data, size_t size) {
    Answer answer;
    const QByteArray bytes = Bytes(data, size);
    if (bytes.startsWith("HTTP/")) {
        qsizetype end = bytes.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        if (end < 0) {
            end = bytes.indexOf("\n\n");
            skip = 2;
        }
        if (end < 0) {
            end = bytes.size();
            skip = 0;
        }
        answer.headers = QString::fromLatin1(bytes.left(end)) + QStringLiteral("\r\n");
        answer.body = bytes.mid(end + skip);
        const qsizetype blank = bytes.indexOf(' ');
        if (blank > 0 && blank < end) answer.status = bytes.mid(blank + 1, 3).toUInt();
    } else {
        answer.headers =
            QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n");
        answer.body = bytes;
    }
    return answer;
}

// Where an answered page came from, for readers that resolve addresses against it.
inline const QString& AnsweredUrl() {
    static const QString url = QStringLiteral("https://mail.example.com/owa/");
    return url;
}

// Points the XDG folders (settings, hives, log) at a private temporary folder, so a
// reader that looks for a file never touches the developer's own.
inline QString PrivateFolder() {
    static const QString folder = [] {
        char name[] = "/tmp/kpfuzz-XXXXXX";
        const char* made = mkdtemp(name);
        const QByteArray path = made ? QByteArray(made) : QByteArray("/tmp");
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            setenv(variable, path.constData(), 1);
        return QString::fromUtf8(path);
    }();
    return folder;
}

// Replaces the file at `path` with `bytes`.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    if (FILE* file = fopen(path.toUtf8().constData(), "wb")) {
        fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
        fclose(file);
    }
}

}  // namespace fuzz
