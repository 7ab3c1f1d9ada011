/*
 * Checks the event every 10 ms and lets the calling thread handle its queued Qt events between
 * checks.
 */
#include "composer/WaitWithEvents.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/Event.h"

void WaitWithEvents(CEvent& event) {
    using namespace std::chrono_literals;
    while (!event.Wait(10ms)) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
