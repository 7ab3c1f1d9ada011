#pragma once

#include <QString>

class CHttpClient;

// How a step reads and logs the answer to the request it has just sent. Every server
// step of the sign-in and of the builder reads its answer this way, so the log holds the
// same "Header = ..." (and "Body = ...") lines for each of them.
struct SAnswerReading {
    const char* context = nullptr;          // the log entries' context
    const char* headerLabel = "Header = ";  // written before the headers
    const char* bodyLabel = nullptr;        // written before the body; null: not logged
    bool readBody = true;                   // false: only the status and headers are read
    bool utf8 = false;                      // the body is UTF-8 whatever the answer says
    bool logUnread = true;                  // false: nothing is logged when it is not read
};

// Reads the answer into `status`, `headers` and `body` and logs it as `how` says; false
// when it could not be read.
bool ReadAnswer(CHttpClient& http, quint32& status, QString& headers, QString& body,
                const SAnswerReading& how);
