// The module that asks the Secret Service (see common/KeyringModule.h). It is linked
// with QtKeychain and nothing of the programs: all it needs comes in through its calls.
#include "common/KeyringModule.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace {

KeyringAnswer RunJob(QKeychain::Job* job, int timeoutMs) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool bFinished = false;
    QKeychain::Error error = QKeychain::NoError;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        bFinished = true;
        error = done->error();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!bFinished) loop.exec();
    if (!bFinished) return KeyringAnswer::Absent;
    if (error == QKeychain::NoError) return KeyringAnswer::Done;
    if (error == QKeychain::EntryNotFound) return KeyringAnswer::NotFound;
    return KeyringAnswer::Absent;
}

KeyringAnswer Write(const QString& service, const QString& key, const QString& password,
                    int timeoutMs) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(password);
    return RunJob(job, timeoutMs);
}

KeyringAnswer Read(const QString& service, const QString& key, QString& password, int timeoutMs) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    // The password is taken out while the job still exists; the connection ends with
    // `guard`, so a job that answers after the time bound writes nowhere.
    QString text;
    QObject guard;
    QObject::connect(job, &QKeychain::Job::finished, &guard, [&text](QKeychain::Job* done) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
        if (read->error() == QKeychain::NoError) text = read->textData();
    });
    const KeyringAnswer answer = RunJob(job, timeoutMs);
    if (answer == KeyringAnswer::Done) password = text;
    if (!text.isEmpty()) std::fill_n(text.data(), text.size(), QChar(0));
    return answer;
}

KeyringAnswer Remove(const QString& service, const QString& key, int timeoutMs) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    return RunJob(job, timeoutMs);
}

const KeyringApi kApi{&Write, &Read, &Remove};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KeyringApi* KpKeyringApi() { return &kApi; }
