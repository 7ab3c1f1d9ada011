#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <cstdlib>
#include <memory>

#include "ComposerRun.h"
#include "OwaSimProcess.h"
#include "support/XdgSandbox.h"

// kpcompose of this build, run with no display in a private XDG sandbox whose settings
// point the mailbox at one simulator. The stored logon holds the user name only, so
// kpcompose asks for the password on its terminal, where the run answers it.
class CComposeSandbox {
public:
    static inline const QString kUser = QStringLiteral("alice");
    static inline const QString kPassword = QStringLiteral("s3cret pass");

    CComposeSandbox() {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    }

    // Starts the simulator and points the user's settings at it; `settings` are extra
    // settings.xml elements (e.g. a short connection time-out).
    bool Start(QStringList switches, QString* error, const QString& settings = {}) {
        switches << "--user" << kUser << "--password" << kPassword;
        sim = std::make_unique<kptest::OwaSimProcess>(switches);
        if (!sim->start(error)) return false;
        ConfigureMailbox(sim->mailboxUrl());
        if (!settings.isEmpty()) sandbox.WriteSettings(settings);
        return true;
    }

    void ConfigureMailbox(const QString& url) const {
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind "
                           "Kitepost]\n\"URL\"=\"%1\"\n\"Username\"=\"%2\"\n")
                .arg(url, kUser));
    }

    // A file of `size` bytes in the sandbox.
    QString MakeFile(const QString& name, qint64 size = 1000) const {
        const QString path = sandbox.Root() + "files/" + name;
        WriteFileForTest(path, QByteArray(size, 'k'));
        return path;
    }

    ComposerRunResult Compose(const QStringList& arguments, bool withTerminal = true,
                              int timeoutMs = 60000) const {
        ComposerRun run;
        run.program = BuildFolderForTest() + "/bin/kpcompose";
        run.arguments = arguments;
        run.withTerminal = withTerminal;
        run.timeoutMs = timeoutMs;
        run.answers = {{"User name [" + kUser + "]: ", ""},
                       {"Password: ", kPassword},
                       {"[y/N]: ", "n"},
                       {"[N] no: ", certificateAnswer}};
        return run.Run();
    }

    QJsonArray Items(const char* list) const { return sim->state()[list].toArray(); }

    CXdgSandbox sandbox;
    std::unique_ptr<kptest::OwaSimProcess> sim;
    // What the terminal answers a certificate question.
    QString certificateAnswer = QStringLiteral("n");
};
