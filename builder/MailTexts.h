#pragma once

#include <QString>

// The mail request's texts as the calling application gave them.
struct SMailTexts {
    QString sBody;
    QString sSubject;
    QString sTo;
    QString sCc;
    QString sBcc;
};
