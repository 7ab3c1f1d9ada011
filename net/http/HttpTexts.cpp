#include "net/http/HttpTexts.h"

#include "common/Language.h"

QString HttpText(int id) { return LoadText(id); }
