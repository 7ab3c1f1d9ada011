#pragma once

#include <QString>

typedef struct ssl_ctx_st SSL_CTX;

namespace owasim {

// Makes a self-signed certificate for the loopback names (or, when wrongHost is set, for a
// name the client never asks for), writes cert.pem and key.pem into dir, and returns a
// server context that presents it. Null on failure, with the reason in error.
SSL_CTX* makeServerContext(const QString& dir, bool wrongHost, QString* error);

}  // namespace owasim
