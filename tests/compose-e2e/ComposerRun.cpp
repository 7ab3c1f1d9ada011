/*
 * Runs a program with a pseudo-terminal as its controlling terminal and separate pipes for
 * standard output and standard error, and answers prompts that appear on the terminal from a
 * script. Run first opens the terminal pair and both pipes, then forks and wires the child's
 * descriptors. The parent then loops: it polls the three read ends, drains them into buffers,
 * looks for a prompt in the terminal text not yet handled, writes a reply, and checks whether the
 * child has ended. After the loop it reads what is left and fills the result.
 */
#include "ComposerRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>

namespace {

// Setting the descriptor to -1 lets the loop and the cleanup after it both call this safely on the
// same descriptor.
void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is there; false once the other end has gone.
bool Drain(int fd, QByteArray& into) {
    char buffer[4096];
    // One read per wake-up. A return of 0 is end of file, so false. EINTR or EAGAIN on the
    // non-blocking descriptor keeps it open. Any other error ends it.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, n);
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

void DrainAll(int fd, QByteArray& into) {
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
        // Reads until end of file or until EAGAIN says nothing more is buffered. Only EINTR
        // retries, so a descendant still holding the pipe open cannot stall the cleanup.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            into.append(buffer, n);
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

}  // namespace

ComposerRunResult ComposerRun::Run() const {
    ComposerRunResult result;
    int master = -1;
    int slave = -1;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // On failure the result keeps exitCode -1 and empty texts.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(outPipe) != 0 ||
        ::pipe(errPipe) != 0)
        return result;

    // argv points into argumentBytes, so argumentBytes must not change until execv. Both are built
    // before fork, so the child does no allocation.
    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> argumentBytes{path};
    for (const QString& argument : arguments) argumentBytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // setsid starts a new session, and TIOCSCTTY makes the slave that session's controlling
        // terminal. Without a terminal the session has none.
        if (withTerminal)
            ::ioctl(slave, TIOCSCTTY, 0);
        else
            ::close(slave);
        // Standard input is /dev/null, so the program can reach the terminal only as its
        // controlling terminal. A read of standard input sees end of file instead of waiting.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(master);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::execv(path.constData(), argv.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Non-blocking reads let Drain and DrainAll return on EAGAIN instead of hanging.
    for (int fd : {master, outPipe[0], errPipe[0]}) ::fcntl(fd, F_SETFL, O_NONBLOCK);

    QByteArray out, err, terminal;
    // Offset into terminal up to which prompts have been handled. Text before it is never looked
    // at again, so an answered prompt is not answered twice.
    qsizetype answeredUpTo = 0;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool ended = false;
    while (!ended) {
        // On timeout the child is killed and reaped, but ended stays false, so exitCode stays -1.
        if (clock.elapsed() > timeoutMs) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        // poll skips descriptors already closed to -1, whose revents then stay 0.
        pollfd fds[3] = {{master, POLLIN, 0}, {outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        ::poll(fds, 3, 50);
        if (master >= 0 && (fds[0].revents & (POLLIN | POLLHUP)) && !Drain(master, terminal))
            CloseIfOpen(master);
        if (outPipe[0] >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) && !Drain(outPipe[0], out))
            CloseIfOpen(outPipe[0]);
        if (errPipe[0] >= 0 && (fds[2].revents & (POLLIN | POLLHUP)) && !Drain(errPipe[0], err))
            CloseIfOpen(errPipe[0]);

        // A question is the terminal's last line, ending with ": " and not yet answered.
        const QString pending = QString::fromUtf8(terminal.mid(answeredUpTo));
        // For example, a tail of "User name [alice]: " matches the first scripted prompt, so "\n"
        // is written. An unscripted "Proxy: " also gets "\n" and is recorded as "Proxy:". The
        // first matching entry in answers wins, so order matters.
        if (master >= 0 && pending.endsWith(QStringLiteral(": "))) {
            QString answer;
            bool known = false;
            for (const auto& [prompt, reply] : answers) {
                if (pending.endsWith(prompt)) {
                    answer = reply;
                    known = true;
                    break;
                }
            }
            if (!known) result.unansweredPrompts << pending.trimmed();
            const QByteArray line = answer.toUtf8() + '\n';
            (void)!::write(master, line.constData(), size_t(line.size()));
            // Moving past everything read so far means the echoed reply and any later output start
            // a fresh region.
            answeredUpTo = terminal.size();
        }
        if (::waitpid(child, &status, WNOHANG) == child) ended = true;
    }
    // What the program wrote just before it ended.
    DrainAll(outPipe[0], out);
    DrainAll(errPipe[0], err);
    DrainAll(master, terminal);
    CloseIfOpen(master);
    CloseIfOpen(outPipe[0]);
    CloseIfOpen(errPipe[0]);

    // A child killed by a signal, or one still running at the timeout, leaves exitCode at -1.
    if (ended && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = QString::fromUtf8(out);
    result.err = QString::fromUtf8(err);
    result.terminal = QString::fromUtf8(terminal);
    return result;
}
