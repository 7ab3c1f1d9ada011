#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "OwaSimProcess.h"
#include "TestSignIn.h"
#include "builder/BuildOwaMail.h"
#include "common/ProgressHandle.h"
#include "common/StringTable.h"
#include "net/discovery/DiscoveryCodes.h"
#include "net/discovery/OwaDiscoveryContext.h"
#include "net/http/RequestBody.h"
#include "resources/StringTables.h"
#include "support/XdgSandbox.h"

inline const QString kUser = QStringLiteral("alice");
inline const QString kPassword = QStringLiteral("s3cret pass+word&more");

// Records every progress code the build posts, and may act on one (a cancel).
class CRecordingProgress : public IProgressReceiver {
public:
    struct Entry {
        int code;
        std::int64_t param;
        QString text;
    };
    void PostProgress(int code, std::int64_t param, const QString& text) override {
        entries.push_back({code, param, text});
        if (onProgress) onProgress(code, param, text);
    }
    std::vector<Entry> entries;
    std::function<void(int, std::int64_t, const QString&)> onProgress;
};

// A simulator, a sandbox, a build filled for the simulator's account, and attachment
// files made on demand.
class MailBuildTest : public ::testing::Test {
protected:
    void SetUp() override { InstallStringTable(KpcomposeStringTable()); }

    // Starts the simulator with these switches plus the account.
    void StartSimulator(QStringList arguments) {
        arguments << "--user" << kUser << "--password" << kPassword;
        sim = std::make_unique<kptest::OwaSimProcess>(arguments);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        build.sMailboxUrl = sim->mailboxUrl();
        build.sUserName = kUser;
        build.sPassword = kPassword;
        build.bInsertFileName = true;
        build.setRetrieveUrl(&TestSignIn);
        progress.Attach(&recorder);
        build.pProgressDlg = &progress;
    }

    // A file of `size` bytes (a repeating pattern) under `name` in a private folder.
    QString MakeFile(const QString& name, qint64 size, QByteArray prefix = {}) {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes = prefix;
        for (qint64 i = bytes.size(); i < size; ++i) bytes.append(char((i * 7 + 3) % 251));
        file.write(bytes);
        return path;
    }

    static QString Sha256(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }

    QJsonObject State() const { return sim->state(); }
    QJsonArray Drafts() const { return State()["drafts"].toArray(); }
    QJsonArray Sent() const { return State()["sent"].toArray(); }
    QJsonArray Deleted() const { return State()["deleted"].toArray(); }
    // The steps the simulator saw, in order ("propfind", "save", "upload" ...).
    QStringList Steps() const {
        QStringList steps;
        for (const QJsonValue& request : State()["requests"].toArray())
            steps << request["step"].toString();
        return steps;
    }

    // Requests the simulator refused as malformed (wrong field, missing canary, stale
    // change key ...), one line each; empty when every request was as OWA wants it. A
    // Basic challenge (401) is the ordinary first half of an authenticated request.
    QStringList Rejections() const {
        QStringList rejections;
        for (const QJsonValue& request : State()["requests"].toArray())
            if (request.toObject().contains("rejection") && request["status"].toInt() != 401)
                rejections << request["step"].toString() + ": " + request["rejection"].toString();
        return rejections;
    }

    CXdgSandbox sandbox;
    QTemporaryDir files;
    std::unique_ptr<kptest::OwaSimProcess> sim;
    CRecordingProgress recorder;
    CProgressHandle progress;
    CArrayAttachInfo attachments;
    CBuildOwaMail build;
};
