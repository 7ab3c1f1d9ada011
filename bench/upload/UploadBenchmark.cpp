// Uploads a 1 MiB and a 1 GiB file to a local sink through CHttpClient's multipart path
// and through the curl command line, and prints throughput, their ratio and the client's
// peak resident memory. Each client upload runs in a child process of its own, so its
// VmHWM is the client's alone; the sink runs in this process.
//
//   kp_bench_upload [folder]    (folder for the sparse test files; default: current)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ProgressHandle.h"
#include "net/http/HttpClient.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Accepts connections and reads requests, throwing the bodies away; answers 200.
class CUploadSink {
public:
    CUploadSink() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CUploadSink() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    void Run() {
        std::vector<char> buffer(1 << 20);
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            const int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket >= 0) {
                Serve(socket, buffer);
                ::close(socket);
            }
        }
    }
    static void Serve(int socket, std::vector<char>& buffer) {
        std::string head;
        for (;;) {
            size_t end;
            while ((end = head.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (got <= 0) return;
                head.append(buffer.data(), size_t(got));
            }
            long long remaining = 0;
            for (const char* name : {"Content-Length:", "content-length:"}) {
                const size_t at = head.find(name);
                if (at != std::string::npos && at < end)
                    remaining = std::atoll(head.c_str() + at + std::strlen(name));
            }
            remaining -= (long long)(head.size() - end - 4);
            while (remaining > 0) {
                const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (got <= 0) return;
                remaining -= got;
            }
            head.clear();
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            ::send(socket, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class CNullReceiver : public IProgressReceiver {
public:
    void PostProgress(int, std::int64_t, const QString&) override {}
};

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Result {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// The upload as the mail build does it, in this (child) process.
Result UploadWithClient(const std::string& path, int port) {
    Result result;
    CNullReceiver receiver;
    CProgressHandle progress;
    progress.Attach(&receiver);
    const QString url = QStringLiteral("http://127.0.0.1:%1/owa/ev.owa?ns=Attachments").arg(port);
    CHttpClient client;
    client.setProgressWindow(&progress);
    if (!client.InitializeInternetSession() || !client.SetURL(url) ||
        !client.InitHttpConnection({}, {}))
        return result;
    const auto start = Clock::now();
    client.CleanReqInfo();
    client.SetVerb("POST");
    client.SetURL(url);
    client.addMimeBoundaryHeader("multipart/form-data");
    client.addSegment(::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                      "Content-Disposition: form-data; name=\"attach\"; filename=\"big.bin\"\r\n"
                      "Content-Type: application/octet-stream\r\n");
    quint32 status = 0;
    QString headers, body;
    result.ok = client.SendRequest() == kSendOk &&
                client.GetResponse(status, headers, body, true) && status == 200;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakKiB = PeakResidentKiB();
    if (!result.ok)
        std::fprintf(stderr, "client upload failed: %s\n",
                     client.lastErrorText().toUtf8().constData());
    return result;
}

Result UploadWithClientInChild(const std::string& path, int port) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const Result result = UploadWithClient(path, port);
        (void)!::write(pipeFds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Result result;
    if (::read(pipeFds[0], &result, sizeof result) != sizeof result) result = {};
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

Result UploadWithCurlCommand(const std::string& path, int port) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/owa/ev.owa";
    std::vector<std::string> args = {"curl", "-s", "-S",      "-f", "-o", "/dev/null", "-X",
                                     "POST", "-H", "Expect:", "-T", path, url};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Result result;
    const auto start = Clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakKiB = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

std::string MakeSparseFile(const std::string& folder, long long size) {
    const std::string path = folder + "/kp-bench-upload-" + std::to_string(::getpid()) + "-" +
                             std::to_string(size) + ".bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
    return path;
}

// Reads the file once so both senders find it in the page cache: the first reader of a
// sparse file pays for zero-filling its pages, which is not what is measured here.
void WarmPageCache(const std::string& path) {
    std::vector<char> buffer(1 << 20);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

double MiBPerSecond(long long size, double seconds) {
    return seconds > 0 ? double(size) / (1024.0 * 1024.0) / seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    CUploadSink sink;
    struct Size {
        const char* name;
        long long bytes;
        int rounds;
    };
    long clientPeakSmall = 0;
    long clientPeakLarge = 0;
    bool allOk = true;
    std::printf("%-6s %-8s %12s %12s %10s\n", "file", "sender", "MiB/s", "seconds", "VmHWM KiB");
    for (const Size& size : {Size{"1 MiB", 1LL << 20, 20}, Size{"1 GiB", 1LL << 30, 2}}) {
        const std::string path = MakeSparseFile(folder, size.bytes);
        WarmPageCache(path);
        // Small files are sent several times so the figures are not one scheduler tick.
        Result client, curl;
        for (int round = 0; round < size.rounds; ++round) {
            // Alternate who goes first, so neither always meets a cold connection or cache.
            Result c, k;
            if (round % 2 == 0) {
                c = UploadWithClientInChild(path, sink.port());
                k = UploadWithCurlCommand(path, sink.port());
            } else {
                k = UploadWithCurlCommand(path, sink.port());
                c = UploadWithClientInChild(path, sink.port());
            }
            allOk = allOk && c.ok && k.ok;
            client.seconds += c.seconds;
            curl.seconds += k.seconds;
            client.peakKiB = std::max(client.peakKiB, c.peakKiB);
            curl.peakKiB = std::max(curl.peakKiB, k.peakKiB);
        }
        ::unlink(path.c_str());
        const long long total = size.bytes * size.rounds;
        const double clientRate = MiBPerSecond(total, client.seconds);
        const double curlRate = MiBPerSecond(total, curl.seconds);
        std::printf("%-6s %-8s %12.1f %12.3f %10ld\n", size.name, "client", clientRate,
                    client.seconds / size.rounds, client.peakKiB);
        std::printf("%-6s %-8s %12.1f %12.3f %10ld\n", size.name, "curl", curlRate,
                    curl.seconds / size.rounds, curl.peakKiB);
        std::printf("%-6s ratio client/curl %.3f\n", size.name,
                    curlRate > 0 ? clientRate / curlRate : 0);
        (size.bytes < (1LL << 30) ? clientPeakSmall : clientPeakLarge) = client.peakKiB;
    }
    std::printf("client peak memory, 1 GiB run minus 1 MiB run: %ld KiB\n",
                clientPeakLarge - clientPeakSmall);
    if (!allOk) std::printf("some uploads failed\n");
    return allOk ? 0 : 1;
}
