/*
 * Translates libcurl failures into WinINet error numbers and supplies the English text WinINet
 * keeps for those numbers. A constant table pairs each number with its message; WinInetErrorText
 * searches that table, and WinInetErrorFromCurl picks a number from a curl result code, the socket
 * error and any certificate verdict. Neither function keeps state beyond the table, so they can be
 * called in any order.
 */
#include "net/http/HttpErrors.h"

#include <curl/curl.h>

#include <cerrno>

#include "platform/SystemError.h"

namespace {

// One table entry: the numbers come from HttpErrors.h and the texts are string literals, so the
// whole table can be constexpr.
struct WinInetMessage {
    unsigned long code;
    const char* text;
};

// The texts as wininet.dll's message table words them.
constexpr WinInetMessage kWinInetMessages[] = {
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more handles could be generated at this time."},
    {ERROR_INTERNET_TIMEOUT, "The operation timed out"},
    {ERROR_INTERNET_INTERNAL_ERROR,
     "An internal error occurred in the Microsoft Internet extensions"},
    {ERROR_INTERNET_INVALID_URL, "The URL is invalid"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved"},
    {ERROR_INTERNET_INCORRECT_PASSWORD,
     "The request to connect and log on to an FTP server could not be completed because the "
     "supplied password is incorrect."},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was canceled"},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE,
     "The operation requested cannot be carried out because the handle supplied is not in the "
     "correct state"},
    {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be established"},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection with the server was terminated abnormally"},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset"},
    {ERROR_INTERNET_FORCE_RETRY, "The request must be resent"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "The date in the certificate is invalid or has expired"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID,
     "The host name in the certificate is invalid or does not match"},
    {ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
     "A certificate is required to complete client authentication"},
    {ERROR_INTERNET_INVALID_CA, "The certificate authority is invalid or incorrect"},
    {ERROR_INTERNET_SEC_CERT_ERRORS,
     "One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the "
     "server."},
    {ERROR_INTERNET_SEC_CERT_NO_REV, "The revocation check could not be completed."},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED, "The certificate revocation check failed."},
    {ERROR_HTTP_HEADER_NOT_FOUND, "The requested header could not be located"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server returned an invalid or unrecognized response"},
    {ERROR_HTTP_REDIRECT_FAILED,
     "The redirection failed because either the scheme changed or all "
     "attempts made to redirect failed"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "An error occurred in the secure channel support"},
    {ERROR_INTERNET_DECODING_FAILED, "Content decoding has failed"},
};

}  // namespace

// Linear search in table order. The first matching entry wins, so a duplicated code would keep its
// earlier text.
QString WinInetErrorText(unsigned long code) {
    for (const auto& message : kWinInetMessages) {
        if (message.code == code) return QString::fromLatin1(message.text);
    }
    // Any number missing from the table gives an empty string, including ERROR_NOT_ENOUGH_MEMORY,
    // which WinInetErrorFromCurl can return. GetSystemErrorText treats that empty result as the
    // cue to try the system's own text.
    return {};
}

unsigned long WinInetErrorFromCurl(int curlCode, long osErrno, unsigned long certificateError) {
    // A nonzero certificate number wins over every curl code. A date failure is therefore reported
    // as ERROR_INTERNET_SEC_CERT_DATE_INVALID instead of the ERROR_INTERNET_INVALID_CA that
    // CURLE_PEER_FAILED_VERIFICATION would map to.
    if (certificateError != 0) return certificateError;
    switch (curlCode) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            // Failed sends, failed receives and cut-short bodies share one rule. Only ECONNRESET
            // yields 12031; any other errno, 0 included, yields 12030.
            return osErrno == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET
                                         : ERROR_INTERNET_CONNECTION_ABORTED;
        // No answer at all, bytes that are no HTTP answer, and HTTP/2 or HTTP/3 framing errors all
        // collapse into 12152.
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_BAD_CONTENT_ENCODING:
            return ERROR_INTERNET_DECODING_FAILED;
        case CURLE_PEER_FAILED_VERIFICATION:
            return ERROR_INTERNET_INVALID_CA;
        // Every TLS setup or engine failure without a certificate number reports the generic
        // secure channel error 12157.
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        // Problems with the client's own certificate are reported as a missing client certificate.
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CLIENTCERT:
            return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
        case CURLE_OUT_OF_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        // Any progress callback that returns nonzero ends here. That includes the stall check in
        // OnTransferProgress, so this number alone does not tell a user cancel from a stalled
        // transfer.
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        // Every unlisted code becomes 12004, among them CURLE_WRITE_ERROR, which libcurl raises
        // when a write callback accepts fewer bytes than offered.
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}
