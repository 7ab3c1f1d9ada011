#pragma once
// Moved to the builder, which takes the attachment list; kept until every include is updated.
#include "builder/MailRequest.h"
