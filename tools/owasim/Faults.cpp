/*
 * Parses, prints and hands out the test faults, one step name at a time. Fault::parse turns the
 * command-line form into a Fault, and describe prints it back in the same syntax without the times
 * option. FaultTable keeps added faults in insertion order behind a mutex, so that take, called
 * once per request, can count each one down.
 */
#include "Faults.h"

namespace owasim {

QByteArray Fault::describe() const {
    QByteArray text = step + ":";
    switch (action) {
        case Action::Status:
            text += "status=" + QByteArray::number(status);
            break;
        case Action::Reset:
            // An afterBytes of -1 is the immediate reset and prints as plain "reset"; 0 or more
            // prints as "reset-after".
            text += afterBytes < 0 ? QByteArray("reset")
                                   : "reset-after=" + QByteArray::number(afterBytes);
            break;
        case Action::Delay:
            text += "delay=" + QByteArray::number(delayMs);
            break;
        case Action::Truncate:
            text += "truncate";
            break;
        case Action::Garbage:
            text += "garbage";
            break;
        case Action::Trickle:
            text += "trickle=" + QByteArray::number(delayMs);
            break;
    }
    return text;
}

std::optional<Fault> Fault::parse(const QByteArray& text, QByteArray* error) {
    const QList<QByteArray> parts = text.trimmed().split(':');
    auto fail = [&](const QByteArray& why) -> std::optional<Fault> {
        if (error) *error = why + ": " + text;
        return std::nullopt;
    };
    // Pieces after the second are options. Example: "upload:reset-after=1024:times=3" gives step
    // upload, a Reset once 1024 body bytes were read, for three requests.
    if (parts.size() < 2 || parts[0].isEmpty()) return fail("expected STEP:ACTION");
    Fault f;
    f.step = parts[0];
    const QByteArray action = parts[1];
    bool ok = true;
    if (action.startsWith("status=")) {
        f.action = Action::Status;
        f.status = action.mid(7).toInt(&ok);
        if (!ok || f.status < 100 || f.status > 599) return fail("bad status");
    } else if (action == "reset") {
        f.action = Action::Reset;
    } else if (action.startsWith("reset-after=")) {
        f.action = Action::Reset;
        f.afterBytes = action.mid(12).toLongLong(&ok);
        if (!ok || f.afterBytes < 0) return fail("bad byte count");
    } else if (action.startsWith("delay=")) {
        f.action = Action::Delay;
        f.delayMs = action.mid(6).toInt(&ok);
        if (!ok || f.delayMs < 0) return fail("bad delay");
    } else if (action.startsWith("trickle=")) {
        f.action = Action::Trickle;
        f.delayMs = action.mid(8).toInt(&ok);
        // A zero trickle interval is refused, while a zero delay is accepted.
        if (!ok || f.delayMs <= 0) return fail("bad trickle interval");
    } else if (action == "truncate") {
        f.action = Action::Truncate;
    } else if (action == "garbage") {
        f.action = Action::Garbage;
    } else {
        return fail("unknown action");
    }
    for (int i = 2; i < parts.size(); ++i) {
        if (!parts[i].startsWith("times=")) return fail("unknown option");
        f.times = parts[i].mid(6).toInt(&ok);
        if (!ok || f.times < 0) return fail("bad times");
        // times=0 is stored as -1, the value take never counts down. If times appears twice, the
        // last one wins.
        if (f.times == 0) f.times = -1;
    }
    return f;
}

void FaultTable::add(const Fault& fault) {
    QMutexLocker lock(&mMutex);
    mFaults.append(fault);
}

void FaultTable::clear() {
    QMutexLocker lock(&mMutex);
    mFaults.clear();
}

std::optional<Fault> FaultTable::take(const QByteArray& step) {
    QMutexLocker lock(&mMutex);
    for (int i = 0; i < mFaults.size(); ++i) {
        Fault& f = mFaults[i];
        // Faults are tried in the order they were added, and an "any" fault matches every step. An
        // earlier "any" therefore wins over later step-specific faults.
        if (f.step != step && f.step != "any") continue;
        Fault hit = f;
        // The copy is taken before the count drops, so the caller sees the count it matched with.
        // A fault with times 1 is removed by this call; one with -1 is never removed.
        if (f.times > 0 && --f.times == 0) mFaults.removeAt(i);
        return hit;
    }
    return std::nullopt;
}

QList<Fault> FaultTable::list() const {
    QMutexLocker lock(&mMutex);
    return mFaults;
}

}  // namespace owasim
