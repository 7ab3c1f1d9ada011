#pragma once

#include <QByteArray>
#include <QMap>

namespace owasim {

using PageValues = QMap<QByteArray, QByteArray>;

// Fills a page template from pages/ (compiled in) by replacing each {{NAME}}.
// Values are inserted as given: the caller escapes them for where they stand.
QByteArray page(const char* name, const PageValues& values = {});

}  // namespace owasim
