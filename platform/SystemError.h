#pragma once

#include <QString>

// Windows system error numbers, kept because error texts, logs and callers compare
// against them. Texts are the English system messages as Windows formats them.
inline constexpr unsigned long ERROR_SUCCESS = 0;
inline constexpr unsigned long ERROR_INVALID_FUNCTION = 1;
inline constexpr unsigned long ERROR_FILE_NOT_FOUND = 2;
inline constexpr unsigned long ERROR_PATH_NOT_FOUND = 3;
inline constexpr unsigned long ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr unsigned long ERROR_ACCESS_DENIED = 5;
inline constexpr unsigned long ERROR_INVALID_HANDLE = 6;
inline constexpr unsigned long ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr unsigned long ERROR_INVALID_DATA = 13;
inline constexpr unsigned long ERROR_OUTOFMEMORY = 14;
inline constexpr unsigned long ERROR_WRITE_PROTECT = 19;
inline constexpr unsigned long ERROR_WRITE_FAULT = 29;
inline constexpr unsigned long ERROR_READ_FAULT = 30;
inline constexpr unsigned long ERROR_GEN_FAILURE = 31;
inline constexpr unsigned long ERROR_SHARING_VIOLATION = 32;
inline constexpr unsigned long ERROR_LOCK_VIOLATION = 33;
inline constexpr unsigned long ERROR_HANDLE_EOF = 38;
inline constexpr unsigned long ERROR_NOT_SUPPORTED = 50;
inline constexpr unsigned long ERROR_UNEXP_NET_ERR = 59;
inline constexpr unsigned long ERROR_FILE_EXISTS = 80;
inline constexpr unsigned long ERROR_INVALID_PARAMETER = 87;
inline constexpr unsigned long ERROR_BROKEN_PIPE = 109;
inline constexpr unsigned long ERROR_DISK_FULL = 112;
inline constexpr unsigned long ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr unsigned long ERROR_INVALID_NAME = 123;
inline constexpr unsigned long ERROR_DIR_NOT_EMPTY = 145;
inline constexpr unsigned long ERROR_BUSY = 170;
inline constexpr unsigned long ERROR_ALREADY_EXISTS = 183;
inline constexpr unsigned long ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr unsigned long ERROR_FILE_TOO_LARGE = 223;
inline constexpr unsigned long ERROR_MORE_DATA = 234;
inline constexpr unsigned long ERROR_DIRECTORY = 267;
inline constexpr unsigned long ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr unsigned long ERROR_NO_ASSOCIATION = 1155;
inline constexpr unsigned long ERROR_NOT_FOUND = 1168;
inline constexpr unsigned long ERROR_CANCELLED = 1223;
inline constexpr unsigned long ERROR_CONNECTION_REFUSED = 1225;
inline constexpr unsigned long ERROR_CONNECTION_ABORTED = 1236;
inline constexpr unsigned long ERROR_TIMEOUT = 1460;
inline constexpr unsigned long NERR_ResourceNotFound = 2222;

// The English system message for `code`, with Windows' trailing "\r\n" as
// FormatMessage returns it; empty when the system has no message for the code.
QString SystemErrorText(unsigned long code);

// The Windows number that matches a C library errno value (ERROR_GEN_FAILURE when
// nothing closer exists; 0 for 0).
unsigned long WinErrorFromErrno(int err);

// The calling thread's last system error, as GetLastError/SetLastError keep it.
unsigned long GetLastError();
void SetLastError(unsigned long code);
// SetLastError(WinErrorFromErrno(errno)) and returns that number.
unsigned long SetLastErrorFromErrno();
