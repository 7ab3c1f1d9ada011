#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <optional>

namespace owasim {

// A failure the server plays instead of (or around) its answer to one step.
struct Fault {
    enum class Action { Status, Reset, Delay, Truncate, Garbage, Trickle };
    QByteArray step;  // step name, or "any"
    Action action = Action::Status;
    int status = 500;
    qint64 afterBytes = -1;  // Reset: reset once this many body bytes were read (-1: at once)
    int delayMs = 0;         // Delay: the wait; Trickle: the wait before each byte
    int times = 1;           // how many requests it hits; -1 for every one

    QByteArray describe() const;
    // "STEP:ACTION[:times=N]" with ACTION one of status=CODE, reset, reset-after=BYTES,
    // delay=MS, truncate, garbage, trickle=MS; times=0 means every request of that step.
    static std::optional<Fault> parse(const QByteArray& text, QByteArray* error);
};

class FaultTable {
public:
    void add(const Fault& fault);
    void clear();
    // The fault that applies to the next request of the step, counted as used.
    std::optional<Fault> take(const QByteArray& step);
    QList<Fault> list() const;

private:
    mutable QMutex mMutex;
    QList<Fault> mFaults;
};

}  // namespace owasim
