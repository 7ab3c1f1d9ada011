#pragma once

#include <QString>

// WinINet error numbers. Callers and error texts compare against these, so the client
// reports libcurl's failures in the numbers the mail build was written for.
inline constexpr unsigned long ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr unsigned long ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr unsigned long ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr unsigned long ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr unsigned long ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr unsigned long ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr unsigned long ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
inline constexpr unsigned long ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr unsigned long ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr unsigned long ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr unsigned long ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr unsigned long ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr unsigned long ERROR_INTERNET_FORCE_RETRY = 12032;
inline constexpr unsigned long ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr unsigned long ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr unsigned long ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044;
inline constexpr unsigned long ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr unsigned long ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
inline constexpr unsigned long ERROR_INTERNET_SEC_CERT_NO_REV = 12056;
inline constexpr unsigned long ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
inline constexpr unsigned long ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr unsigned long ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr unsigned long ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr unsigned long ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr unsigned long ERROR_INTERNET_DECODING_FAILED = 12175;

// The English message WinINet keeps for one of its numbers; empty for any other number.
QString WinInetErrorText(unsigned long code);

// The WinINet number for a failed libcurl transfer. `osErrno` is the socket error libcurl
// saw (CURLINFO_OS_ERRNO), which tells a reset connection from an aborted one;
// `certificateError` is the certificate number the verification found, 0 for none.
unsigned long WinInetErrorFromCurl(int curlCode, long osErrno, unsigned long certificateError);
