#include "net/http/HttpTexts.h"

#include <QHash>

#include "common/Language.h"

namespace {
// Written once at start-up, before the first request; read by every thread after.
QHash<int, int>& Renumbered() {
    static QHash<int, int> numbers;
    return numbers;
}
}  // namespace

void SetHttpTextNumber(int text, int number) { Renumbered().insert(text, number); }

QString HttpText(int text) { return LoadText(Renumbered().value(text, text)); }
