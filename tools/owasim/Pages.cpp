/*
 * Loads a named template compiled in under :/owasim/pages/, stops the process through qFatal when
 * it is absent, and swaps every {{KEY}} for its value unescaped.
 */
#include "Pages.h"

#include <QFile>

namespace owasim {

QByteArray page(const char* name, const PageValues& values) {
    QFile file(QStringLiteral(":/owasim/pages/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("owasim: page template %s missing", name);
    QByteArray text = file.readAll();
    for (auto it = values.begin(); it != values.end(); ++it)
        text.replace("{{" + it.key() + "}}", it.value());
    return text;
}

}  // namespace owasim
