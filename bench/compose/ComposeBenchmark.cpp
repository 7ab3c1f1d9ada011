// A silent mail build with kpcompose against one curl process replaying the same
// requests, over HTTP and over HTTPS, and the console start-up of kpcompose against
// `curl --version`.
//
//   kp_bench_compose [rounds]      (default 30 rounds for each figure)
//
// The OWA simulator (owasim, beside this program) runs an OWA 2010 mailbox with
// deterministic session tokens, so the requests of one build can be sent again as they
// were: every sign-in starts the same sequence of cookies, canaries, item ids and change
// keys. One build over HTTP goes through a recording proxy in this program; its requests
// become a single `curl --next` command line (for HTTPS the addresses in them are
// rewritten to the HTTPS mailbox). Then kpcompose and the replay run in turn, A B A B,
// each as a whole process from fork to exit, and every pair gives one ratio.
//
// Both sides run alike: a session of their own without a controlling terminal, standard
// streams on /dev/null, the same environment, no session bus. kpcompose signs in with the
// stored logon, which this program saves beforehand in the private configuration (the
// user hive form, as no Secret Service can answer), so it asks nothing and is refused
// nothing. Over HTTPS both trust the system's CA folder (looked up by subject hash, as
// the HTTP client does) and the simulator's certificate: kpcompose as a user-accepted
// fingerprint, curl as --cacert.
//
// Every run is checked: the simulator must have sent one more mail and refused nothing.
// The private folder in /tmp and the simulators go on every way out: a failure, SIGINT,
// SIGTERM or SIGHUP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/StoredLogon.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kUser = "bench";
const QByteArray kPassword = "bench-pass+word 1";
const char* const kProduct = "Tallowind Incorporated/Tallowind Kitepost";

// What must go whichever way the program ends: its folder in /tmp and the simulators.
std::mutex g_cleanupMutex;
std::string g_root;
std::vector<pid_t> g_simulators;

void CleanUp() {
    std::lock_guard lock(g_cleanupMutex);
    for (const pid_t pid : g_simulators) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    g_simulators.clear();
    if (!g_root.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
        g_root.clear();
    }
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "kp_bench_compose: %s\n", why.c_str());
    CleanUp();
    std::exit(1);
}

// The signals that end the program are taken by one thread of their own, which cleans up
// and ends the process; every other thread, and every child until its exec, has them
// blocked.
sigset_t EndingSignals() {
    sigset_t endingSet;
    sigemptyset(&endingSet);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endingSet, signal);
    return endingSet;
}

void WatchEndingSignals() {
    const sigset_t endingSet = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &endingSet, nullptr);
    std::thread([endingSet] {
        int signal = 0;
        ::sigwait(&endingSet, &signal);
        std::fprintf(stderr, "kp_bench_compose: stopped by signal %d\n", signal);
        CleanUp();
        ::_exit(128 + signal);
    }).detach();
}

// In a child between fork and exec: the endingSet as a program normally gets them.
void RestoreSignals() {
    const sigset_t endingSet = EndingSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &endingSet, nullptr);
}

std::string BinFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) Fail("cannot find my own folder");
    std::string self(path, size_t(n));
    return self.substr(0, self.rfind('/'));
}

QByteArray ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("cannot write " + path);
}

std::string LoadAverage() {
    QByteArray text = ReadFile("/proc/loadavg");
    return text.left(text.indexOf(' ', text.indexOf(' ', text.indexOf(' ') + 1) + 1)).toStdString();
}

// ---------------------------------------------------------------------------------------
// Processes.

struct RunResult {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int exitCode = -1;
};

// The environment every run gets: this one without display, proxy, session bus and XDG
// variables, plus `extra`.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    static const char* const dropped[] = {
        "DISPLAY=",    "WAYLAND_DISPLAY=", "http_proxy=", "https_proxy=",
        "HTTP_PROXY=", "HTTPS_PROXY=",     "all_proxy=",  "ALL_PROXY=",
        "no_proxy=",   "NO_PROXY=",        "XDG_",        "DBUS_SESSION_BUS_ADDRESS=",
        "LANG=",       "LANGUAGE=",        "LC_"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const char* prefix : dropped) drop = drop || entry.rfind(prefix, 0) == 0;
        if (!drop) env.push_back(entry);
    }
    env.push_back("LANG=C.UTF-8");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs a program to its end in a session of its own (no controlling terminal, so nothing
// can be asked), its standard streams on /dev/null.
RunResult Run(std::vector<std::string> argv, std::vector<std::string> env) {
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    RunResult result;
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        RestoreSignals();
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (child < 0) Fail("fork failed");
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) Fail("wait4 failed");
    }
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// ---------------------------------------------------------------------------------------
// The simulator.

class CSimulator {
public:
    CSimulator(const std::string& owasim, const std::string& folder, bool https)
        : m_folder(folder), m_https(https) {
        std::vector<std::string> argv = {owasim,
                                         "--frontend",
                                         "owa2010",
                                         "--user",
                                         kUser.toStdString(),
                                         "--password",
                                         kPassword.toStdString(),
                                         "--bind",
                                         "127.0.0.1",
                                         "--port",
                                         "0",
                                         "--idle-timeout",
                                         "900",
                                         "--deterministic-tokens"};
        if (https) argv.insert(argv.end(), {"--https", "--cert-dir", folder});
        const std::string output = folder + "/owasim.txt";
        std::vector<std::string> env = Environment({});
        std::vector<char*> args = Pointers(argv);
        std::vector<char*> envp = Pointers(env);
        m_pid = ::fork();
        if (m_pid == 0) {
            RestoreSignals();
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (m_pid < 0) Fail("fork failed");
        {
            std::lock_guard lock(g_cleanupMutex);
            g_simulators.push_back(m_pid);
        }
        for (int i = 0; i < 500 && m_port == 0; ++i) {
            ::usleep(20000);
            const QByteArray text = ReadFile(output);
            const qsizetype at = text.indexOf("listening 127.0.0.1:");
            const qsizetype mailbox = text.indexOf("mailbox ");
            if (at < 0 || mailbox < 0 || text.indexOf('\n', mailbox) < 0) continue;
            m_port = std::atoi(text.constData() + at + std::strlen("listening 127.0.0.1:"));
            m_mailbox = text.mid(mailbox + 8, text.indexOf('\n', mailbox) - mailbox - 8)
                            .trimmed()
                            .toStdString();
        }
        if (m_port == 0) Fail("the simulator did not start: " + ReadFile(output).toStdString());
    }
    ~CSimulator() {
        std::lock_guard lock(g_cleanupMutex);
        const auto found = std::find(g_simulators.begin(), g_simulators.end(), m_pid);
        if (found == g_simulators.end()) return;  // already ended by CleanUp
        g_simulators.erase(found);
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }

    int port() const { return m_port; }
    const std::string& mailbox() const { return m_mailbox; }
    std::string origin() const {
        return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
    }
    std::string certificate() const { return m_folder + "/cert.pem"; }

    // Mails sent so far and requests refused so far, from the simulator's state.
    struct Counts {
        int sent = -1;
        int refused = -1;
        std::string reasons;  // of the refusals
    };
    Counts Read(const std::string& curl, const std::string& caFile) const {
        const std::string out = m_folder + "/state.json";
        std::vector<std::string> argv = {curl, "-s", "-o", out, origin() + "/__owasim/state"};
        if (m_https) argv.insert(argv.end() - 1, {"--cacert", caFile});
        Run(argv, Environment({}));
        const QJsonObject state = QJsonDocument::fromJson(ReadFile(out)).object();
        Counts counts;
        if (state.isEmpty()) return counts;
        counts.sent = int(state["sent"].toArray().size());
        counts.refused = 0;
        for (const QJsonValue& request : state["requests"].toArray()) {
            const QString why = request.toObject()["rejection"].toString();
            if (why.isEmpty()) continue;
            ++counts.refused;
            counts.reasons += request.toObject()["method"].toString().toStdString() + " " +
                              request.toObject()["target"].toString().toStdString() + ": " +
                              why.toStdString() + "\n";
        }
        return counts;
    }

private:
    std::string m_folder;
    bool m_https;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_mailbox;
};

// ---------------------------------------------------------------------------------------
// The recording proxy: passes every request on to the simulator and keeps it.

struct RecordedRequest {
    QByteArray head;  // request line and header lines, CRLF-separated, no blank line
    QByteArray body;
};

bool ReadUntil(int socket, QByteArray& buffer, const QByteArray& marker) {
    while (buffer.indexOf(marker) < 0) {
        char chunk[65536];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, n);
    }
    return true;
}

bool ReadCount(int socket, QByteArray& buffer, qsizetype count) {
    while (buffer.size() < count) {
        char chunk[65536];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, n);
    }
    return true;
}

bool SendAll(int socket, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// The value of a header in a head (case-insensitive name), or null.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

int ConnectLoopback(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

class CRecordingProxy {
public:
    explicit CRecordingProxy(int upstreamPort) : m_upstreamPort(upstreamPort) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Accept(); });
    }
    ~CRecordingProxy() {
        m_stop = true;
        m_thread.join();
        for (std::thread& t : m_connections) t.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    std::vector<RecordedRequest> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Accept() {
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) m_connections.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client) {
        const int upstream = ConnectLoopback(m_upstreamPort);
        QByteArray in;
        while (upstream >= 0 && ReadUntil(client, in, "\r\n\r\n")) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            RecordedRequest request;
            request.head = in.left(end);
            in.remove(0, end + 4);
            const qsizetype length = HeaderValue(request.head, "Content-Length").toLongLong();
            if (!ReadCount(client, in, length)) break;
            request.body = in.left(length);
            in.remove(0, length);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            // The simulator gets the request as a direct client sends it: the target
            // without scheme and host, no proxy header.
            QByteArray forward;
            QList<QByteArray> lines = request.head.split('\n');
            QList<QByteArray> first = lines.front().split(' ');
            if (first.size() == 3 && first[1].startsWith("http://")) {
                const qsizetype path = first[1].indexOf('/', 7);
                first[1] = path < 0 ? QByteArray("/") : first[1].mid(path);
                lines.front() = first.join(' ');
            }
            for (const QByteArray& line : lines) {
                if (line.toLower().startsWith("proxy-connection:")) continue;
                forward += line.endsWith('\r') ? line + '\n' : line + "\r\n";
            }
            if (!SendAll(upstream, forward + "\r\n" + request.body)) break;

            QByteArray answer;
            if (!ReadUntil(upstream, answer, "\r\n\r\n")) break;
            const qsizetype headEnd = answer.indexOf("\r\n\r\n") + 4;
            const QByteArray answerHead = answer.left(headEnd);
            const int status = answerHead.mid(answerHead.indexOf(' ') + 1, 3).toInt();
            const bool noBody =
                request.head.startsWith("HEAD ") || status == 204 || status == 304 || status < 200;
            const QByteArray lengthText = HeaderValue(answerHead, "Content-Length");
            if (!noBody && lengthText.isNull()) {
                // No length: the answer ends with the connection.
                while (ReadCount(upstream, answer, answer.size() + 1)) {
                }
                SendAll(client, answer);
                break;
            }
            const qsizetype total = headEnd + (noBody ? 0 : lengthText.toLongLong());
            if (!ReadCount(upstream, answer, total)) break;
            if (!SendAll(client, answer.left(total))) break;
            if (HeaderValue(answerHead, "Connection").toLower() == "close") break;
        }
        if (upstream >= 0) ::close(upstream);
        ::close(client);
    }

    int m_upstreamPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
    std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

// ---------------------------------------------------------------------------------------
// The replay.

// Replaces the recorded origin by `to` in plain and percent-encoded form.
QByteArray Rewrite(QByteArray text, const QByteArray& from, const QByteArray& to) {
    if (from == to) return text;
    text.replace(from, to);
    // Form values escape every byte but letters and digits; URLs keep . - _ ~.
    for (const QByteArray& alsoEscaped : {QByteArray(), QByteArray(".-_~")}) {
        for (bool upper : {true, false}) {
            auto encode = [&](const QByteArray& s) {
                const QByteArray out = s.toPercentEncoding({}, alsoEscaped);
                return upper ? out : out.toLower();  // only the escapes are letters here
            };
            text.replace(encode(from), encode(to));
        }
    }
    return text;
}

// One curl command line that sends the recorded requests in order over one connection.
std::vector<std::string> ReplayCommand(const std::string& curl,
                                       const std::vector<RecordedRequest>& recorded,
                                       const QByteArray& recordedOrigin, const QByteArray& origin,
                                       const std::string& caBundle, const std::string& folder) {
    std::vector<std::string> argv = {curl};
    int index = 0;
    for (const RecordedRequest& request : recorded) {
        QList<QByteArray> lines = request.head.split('\n');
        for (QByteArray& line : lines) line = line.trimmed();
        const QList<QByteArray> first = lines.takeFirst().split(' ');
        const QByteArray method = first.value(0);
        QByteArray target = Rewrite(first.value(1), recordedOrigin, origin);
        if (target.startsWith('/')) target = origin + target;
        if (index > 0) argv.push_back("--next");
        argv.insert(argv.end(), {"-s", "-S", "--http1.1", "-o", "/dev/null"});
        if (origin.startsWith("https"))
            argv.insert(argv.end(), {"--cacert", caBundle, "--capath", "/etc/ssl/certs"});
        bool hasAccept = false, hasAgent = false, hasType = false;
        for (const QByteArray& line : lines) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name.isEmpty() || name == "proxy-connection" || name == "content-length" ||
                name == "expect")
                continue;
            hasAccept = hasAccept || name == "accept";
            hasAgent = hasAgent || name == "user-agent";
            hasType = hasType || name == "content-type";
            argv.insert(argv.end(), {"-H", Rewrite(line, recordedOrigin, origin).toStdString()});
        }
        argv.insert(argv.end(), {"-H", "Expect:"});
        if (!hasAccept) argv.insert(argv.end(), {"-H", "Accept:"});
        if (!hasAgent) argv.insert(argv.end(), {"-H", "User-Agent:"});
        if (method == "HEAD") {
            argv.push_back("--head");
        } else if (!request.body.isEmpty() || method == "POST") {
            const std::string file = folder + "/body-" + std::to_string(index) + ".bin";
            WriteFile(file, Rewrite(request.body, recordedOrigin, origin));
            argv.insert(argv.end(), {"--data-binary", "@" + file});
            if (!hasType) argv.insert(argv.end(), {"-H", "Content-Type:"});
            if (method != "POST") argv.insert(argv.end(), {"-X", method.toStdString()});
        } else if (method != "GET") {
            argv.insert(argv.end(), {"-X", method.toStdString()});
        }
        argv.push_back(target.toStdString());
        ++index;
    }
    return argv;
}

// ---------------------------------------------------------------------------------------
// Configuration and figures.

std::string Sha256Fingerprint(const std::string& pemFile) {
    FILE* file = std::fopen(pemFile.c_str(), "r");
    if (!file) Fail("no certificate " + pemFile);
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length))
        Fail("unreadable certificate " + pemFile);
    X509_free(certificate);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length))
        .toHex(':')
        .toUpper()
        .toStdString();
}

// A private configuration for kpcompose: mailbox address, no log, for HTTPS the
// simulator's certificate accepted as a user would have accepted it, and with a mailbox
// the stored logon (user name and password), saved by the code kpcompose reads it with.
// Returns the variables that point a process at it; this process keeps them set.
std::vector<std::string> Configure(const std::string& folder, const std::string& mailbox,
                                   const std::string& certificate) {
    const std::string config = folder + "/config";
    const std::string product = config + "/" + kProduct;
    std::error_code error;
    for (const std::string& made : {product, folder + "/state", folder + "/etc-xdg"})
        if (!std::filesystem::create_directories(made, error) && error) Fail("cannot make " + made);
    QByteArray hive =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind Kitepost]\n"
        "\"URL\"=\"" +
        QByteArray::fromStdString(mailbox) + "\"\n";
    if (!certificate.empty())
        hive +=
            "\n[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind "
            "Kitepost\\TrustedCertificates\\127.0.0.1]\n\"" +
            QByteArray::fromStdString(Sha256Fingerprint(certificate)) + "\"=dword:00000001\n";
    if (!mailbox.empty()) WriteFile(product + "/user.reg", hive);
    ::chmod((product + "/user.reg").c_str(), 0600);
    const std::vector<std::string> variables = {
        "XDG_CONFIG_HOME=" + config, "XDG_STATE_HOME=" + folder + "/state",
        "XDG_CONFIG_DIRS=" + folder + "/etc-xdg", "XDG_DATA_HOME=" + folder + "/data",
        "XDG_DATA_DIRS=" + folder + "/data"};
    for (const std::string& variable : variables) {
        const size_t equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    if (!mailbox.empty()) {
        const QByteArray keyText = LogonKeyText();
        QString user = QString::fromLatin1(kUser);
        QString password = QString::fromLatin1(kPassword);
        if (keyText.isEmpty() || !SaveLogonInfo(user, password, keyText))
            Fail("cannot store the logon in " + product + "/user.reg");
        WipeSecret(password);
        QString storedUser, storedPassword;
        if (!LoadLogonInfo(storedUser, storedPassword, keyText) || storedUser != user ||
            storedPassword != QString::fromLatin1(kPassword))
            Fail("the stored logon does not read back from " + product + "/user.reg");
        WipeSecret(storedPassword);
    }
    return variables;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::vector<double> wall, cpu;
};

struct Pairing {
    Series a, b;
    std::vector<double> ratios;
};

void PrintSeries(const char* what, const char* who, const Series& s) {
    const auto [low, high] = std::minmax_element(s.wall.begin(), s.wall.end());
    std::printf("%-8s %-10s wall ms %8.1f median [%7.1f .. %7.1f]   cpu ms %8.1f median\n", what,
                who, Median(s.wall) * 1e3, *low * 1e3, *high * 1e3, Median(s.cpu) * 1e3);
}

std::string RatioText(const Pairing& p) {
    const auto [low, high] = std::minmax_element(p.ratios.begin(), p.ratios.end());
    char text[160];
    std::snprintf(text, sizeof text, "%.3f (pairs %zu, min %.3f, max %.3f; cpu ratio %.3f)",
                  Median(p.ratios), p.ratios.size(), *low, *high,
                  Median(p.b.cpu) > 0 ? Median(p.a.cpu) / Median(p.b.cpu) : 0);
    return text;
}

// Runs `a` and `b` in turn, `rounds` times after one warm-up each; `before` runs ahead of
// every `a`, untimed; `check` after every run, untimed.
template <typename Before, typename Check>
Pairing Pair(int rounds, const std::vector<std::string>& a, const std::vector<std::string>& b,
             const std::vector<std::string>& env, Before before, Check check) {
    Pairing pairing;
    for (int round = -1; round < rounds; ++round) {
        RunResult ra, rb;
        // Alternate who goes first, so neither always meets the warmer machine.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                before();
                ra = Run(a, env);
                check("a", ra);
            } else {
                rb = Run(b, env);
                check("b", rb);
            }
        }
        if (round < 0) continue;
        pairing.a.wall.push_back(ra.wallSeconds);
        pairing.a.cpu.push_back(ra.cpuSeconds);
        pairing.b.wall.push_back(rb.wallSeconds);
        pairing.b.cpu.push_back(rb.cpuSeconds);
        pairing.ratios.push_back(rb.wallSeconds > 0 ? ra.wallSeconds / rb.wallSeconds : 0);
    }
    return pairing;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string bin = BinFolder();
    const std::string kpcompose = bin + "/kpcompose";
    const std::string owasim = bin + "/owasim";
    std::string curl = "/usr/bin/curl";
    // No Secret Service: the stored logon takes the user hive form, here and in kpcompose.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    WatchEndingSignals();
    char folderTemplate[] = "/tmp/kp-bench-compose-XXXXXX";
    if (!::mkdtemp(folderTemplate)) Fail("mkdtemp failed");
    const std::string root = folderTemplate;
    {
        std::lock_guard lock(g_cleanupMutex);
        g_root = root;
    }
    std::printf("load at start (1, 5, 15 min): %s\n", LoadAverage().c_str());
    std::printf("rounds: %d pairs after one warm-up pair; wall and CPU of whole processes\n",
                rounds);

    // Start-up: the console path that finds no mailbox address (exit code 4).
    {
        const std::string folder = root + "/startup";
        const std::vector<std::string> env = Environment(Configure(folder, "", ""));
        const std::vector<std::string> compose = {kpcompose, "-To", "ann@example.com", "-Subject",
                                                  "Report"};
        const std::vector<std::string> version = {curl, "--version"};
        const Pairing startup = Pair(
            rounds, compose, version, env, [] {},
            [&](const char* who, const RunResult& r) {
                if (std::strcmp(who, "a") == 0 && r.exitCode != 4)
                    Fail("kpcompose without a mailbox exited " + std::to_string(r.exitCode));
            });
        PrintSeries("startup", "kpcompose", startup.a);
        PrintSeries("startup", "curl", startup.b);
        std::printf("startup kpcompose/curl --version %s\n", RatioText(startup).c_str());
    }

    // The attachment: 1 MiB, linked anew before every build (kpcompose deletes it).
    const std::string attachment = root + "/attachment.bin";
    {
        QByteArray bytes(1 << 20, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 3);
        WriteFile(attachment, bytes);
    }
    const std::string sent = root + "/report.bin";
    auto linkAttachment = [&] {
        ::unlink(sent.c_str());
        if (::link(attachment.c_str(), sent.c_str()) != 0) Fail("cannot link the attachment");
    };
    const std::vector<std::string> build = {
        kpcompose, "-To", "ann@example.com", "-Subject",   "Nightly report", "-Body", "Done.",
        "-Attach", sent,  "-Alias",          "report.bin", "-Silent"};

    // The requests of one build, recorded over HTTP.
    std::vector<RecordedRequest> recorded;
    QByteArray recordedOrigin;
    std::vector<std::string> results;
    for (const bool https : {false, true}) {
        const char* scheme = https ? "https" : "http";
        const std::string folder = root + "/" + scheme;
        ::mkdir(folder.c_str(), 0700);
        CSimulator sim(owasim, folder, https);
        std::string caBundle;
        if (https) caBundle = sim.certificate();
        const std::vector<std::string> env =
            Environment(Configure(folder, sim.mailbox(), https ? sim.certificate() : ""));
        if (!https) {
            CRecordingProxy proxy(sim.port());
            std::vector<std::string> proxied = env;
            proxied.push_back("http_proxy=http://127.0.0.1:" + std::to_string(proxy.port()));
            linkAttachment();
            const RunResult r = Run(build, proxied);
            if (r.exitCode != 0) Fail("the recorded build failed: " + std::to_string(r.exitCode));
            recorded = proxy.requests();
            recordedOrigin = QByteArray::fromStdString(sim.origin());
            std::printf("recorded build: %zu requests\n", recorded.size());
            for (const RecordedRequest& request : recorded) {
                QByteArray line = request.head.left(request.head.indexOf('\r'));
                std::printf("  %s  (body %lld bytes)\n",
                            line.replace(recordedOrigin, "").constData(),
                            static_cast<long long>(request.body.size()));
            }
        }
        const std::vector<std::string> replay =
            ReplayCommand(curl, recorded, recordedOrigin, QByteArray::fromStdString(sim.origin()),
                          caBundle, folder);
        int expectedSent = sim.Read(curl, caBundle).sent;
        const Pairing pairing = Pair(
            rounds, build, replay, env, linkAttachment, [&](const char* who, const RunResult& r) {
                const CSimulator::Counts counts = sim.Read(curl, caBundle);
                ++expectedSent;
                if (r.exitCode != 0 || counts.sent != expectedSent || counts.refused != 0)
                    Fail(std::string(scheme) + ": " +
                         (std::strcmp(who, "a") == 0 ? "kpcompose" : "the curl replay") +
                         " did not send the mail (exit " + std::to_string(r.exitCode) + ", sent " +
                         std::to_string(counts.sent) + ", refused " +
                         std::to_string(counts.refused) + ")\n" + counts.reasons);
            });
        PrintSeries(scheme, "kpcompose", pairing.a);
        PrintSeries(scheme, "curl", pairing.b);
        results.push_back(std::string("compose/curl ") + scheme + " " + RatioText(pairing));
    }
    CleanUp();
    std::printf("load at end (1, 5, 15 min): %s\n", LoadAverage().c_str());
    for (const std::string& line : results) std::printf("%s\n", line.c_str());
    return 0;
}
