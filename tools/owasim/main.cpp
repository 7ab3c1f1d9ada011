// owasim: a local server that answers like the OWA front ends the mail builder meets.
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <openssl/ssl.h>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include "Faults.h"
#include "HttpServer.h"
#include "KitepostVersion.h"
#include "Options.h"
#include "Simulator.h"
#include "State.h"
#include "Tls.h"

namespace {

// Set only once every listener is up, so a signal arriving earlier does nothing.
owasim::HttpServer* gServer = nullptr;

// Asks the server to stop; run() then returns and the normal shutdown and dump follow.
void onSignal(int) {
    if (gServer) gServer->stop();
}

QByteArray hostPort(const QByteArray& address, int port) {
    return (address.contains(':') ? "[" + address + "]" : address) + ":" + QByteArray::number(port);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kKitepostVersion));
    owasim::Options options;
    QString error;
    // Bad arguments exit with 2; failures while setting up exit with 1.
    if (!options.parse(app.arguments(), &error)) {
        std::fprintf(stderr, "owasim: %s\n", qPrintable(error));
        return 2;
    }
    if (options.showHelp || options.showVersion) {
        const QString text = options.showHelp ? options.helpText
                                              : QStringLiteral("owasim (Kitepost) %1\n")
                                                    .arg(QString::fromLatin1(kKitepostVersion));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    owasim::State state;
    // Set before any session exists, so every token drawn later follows the chosen mode.
    owasim::State::setDeterministicTokens(options.deterministicTokens);
    state.setRecordBodies(options.recordBodies);
    owasim::FaultTable faults;
    // The first fault text that does not parse aborts start-up with its reason.
    for (const QString& text : options.faults) {
        QByteArray why;
        const std::optional<owasim::Fault> f = owasim::Fault::parse(text.toUtf8(), &why);
        if (!f) {
            std::fprintf(stderr, "owasim: %s\n", why.constData());
            return 2;
        }
        faults.add(*f);
    }

    SSL_CTX* tls = nullptr;
    // A certificate is made only for HTTPS; plain HTTP runs with a null context.
    if (options.https) {
        tls = owasim::makeServerContext(options.certDir, options.wrongHostCert, &error);
        if (!tls) {
            std::fprintf(stderr, "owasim: %s\n", qPrintable(error));
            return 1;
        }
    }

    owasim::Simulator simulator(options, state, faults);
    owasim::HttpServer server(simulator, state, faults, tls);
    // OWA 2016 takes the EWS request limit as its body cap; the other front ends take the upload
    // limit.
    server.setMaxBodyBytes(options.frontEnd == owasim::FrontEnd::Owa2016
                               ? options.ewsMaxRequestBytes
                               : options.maxUploadBytes);
    // EWS faults go into the simulator's own table, so this runs after the simulator exists.
    for (const QString& text : options.ewsFaults) {
        QByteArray why;
        const std::optional<owasim::EwsFault> f = owasim::EwsFaultTable::parse(text.toUtf8(), &why);
        if (!f) {
            std::fprintf(stderr, "owasim: %s\n", why.constData());
            return 2;
        }
        simulator.ewsFaults().add(*f);
    }
    // The returned port is the one printed below; a negative value means listening failed.
    const int port = server.listen(options.bindAddress, options.port, &error);
    if (port < 0) {
        std::fprintf(stderr, "owasim: %s\n", qPrintable(error));
        return 1;
    }
    // The proxy listener is opened only when a proxy port is given, and it takes the configured
    // proxy credentials.
    int proxyPort = -1;
    if (options.proxyPort >= 0) {
        proxyPort = server.listenProxy(options.bindAddress, options.proxyPort,
                                       {options.proxyUser, options.proxyPassword}, &error);
        if (proxyPort < 0) {
            std::fprintf(stderr, "owasim: %s\n", qPrintable(error));
            return 1;
        }
    }

    int redirectPort = -1;
    if (options.httpRedirectPort >= 0) {
        redirectPort =
            server.listenSchemeRedirect(options.bindAddress, options.httpRedirectPort, &error);
        if (redirectPort < 0) {
            std::fprintf(stderr, "owasim: %s\n", qPrintable(error));
            return 1;
        }
    }

    // The first line is what tests wait for; the rest tells a person where to point.
    const QByteArray scheme = options.https ? "https://" : "http://";
    std::printf("listening %s\n", hostPort(options.bindAddress, port).constData());
    if (proxyPort >= 0)
        std::printf("proxy %s\n", hostPort(options.bindAddress, proxyPort).constData());
    if (redirectPort >= 0)
        std::printf("http-redirect %s\n", hostPort(options.bindAddress, redirectPort).constData());
    std::printf("mailbox %s%s%s\n", scheme.constData(),
                hostPort(options.bindAddress, port).constData(),
                options.isOwa2003() ? "/exchange/" : "/owa/");
    // Flushing matters because stdout to a pipe is buffered, and a waiting test would otherwise
    // not see these lines while the server runs.
    std::fflush(stdout);

    gServer = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Ignoring SIGPIPE makes a write to a closed connection fail with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Blocks until a signal stops the server or the idle timeout passes.
    server.run(options.idleTimeoutSeconds);
    server.closeListeners();

    // Written after run() so the dump holds all the traffic. On failure stderr is flushed first,
    // because _exit skips stdio flushing.
    if (!options.dumpFile.isEmpty()) {
        QFile file(options.dumpFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(QJsonDocument(state.dump(options.frontEndName())).toJson()) < 0) {
            std::fprintf(stderr, "owasim: cannot write %s\n", qPrintable(options.dumpFile));
            std::fflush(stderr);
            _exit(1);
        }
        file.close();
    }
    // _exit skips stdio flushing, so stdout is flushed by hand.
    std::fflush(stdout);
    // Connection threads may still be running; leave without tearing shared state down.
    _exit(0);
}
