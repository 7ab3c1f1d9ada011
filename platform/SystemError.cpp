/*
 * Keeps a per-thread last-error number in Windows numbering, converts errno values into that
 * numbering and maps numbers to their English message text. Callers set the error with
 * SetLastError, or with SetLastErrorFromErrno right after a failed system call, and read it back
 * with GetLastError on the same thread. Other threads keep their own value. Numbers without a
 * stored text get an empty message.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <unordered_map>

namespace {

// English texts as FormatMessage gives them (each ends with "\r\n" there).
const std::unordered_map<unsigned long, const char*>& SystemTexts() {
    // Built once on the first call; C++ makes the initialisation of a function-local static
    // thread-safe.
    static const std::unordered_map<unsigned long, const char*> texts = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, "Incorrect function."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
        {ERROR_INVALID_DATA, "The data is invalid."},
        {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {ERROR_WRITE_PROTECT, "The media is write protected."},
        {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
        {ERROR_READ_FAULT, "The system cannot read from the specified device."},
        {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
        {ERROR_SHARING_VIOLATION,
         "The process cannot access the file because it is being used by another process."},
        {ERROR_LOCK_VIOLATION,
         "The process cannot access the file because another process has locked a portion of "
         "the file."},
        {ERROR_HANDLE_EOF, "Reached the end of the file."},
        {ERROR_NOT_SUPPORTED, "The request is not supported."},
        {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred."},
        {ERROR_FILE_EXISTS, "The file exists."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_BROKEN_PIPE, "The pipe has been ended."},
        {ERROR_DISK_FULL, "There is not enough space on the disk."},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
        {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
        {ERROR_BUSY, "The requested resource is in use."},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
        {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
        {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
        {ERROR_MORE_DATA, "More data is available."},
        {ERROR_DIRECTORY, "The directory name is invalid."},
        {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
        {ERROR_NO_ASSOCIATION,
         "No application is associated with the specified file for this operation."},
        {ERROR_NOT_FOUND, "Element not found."},
        {ERROR_CANCELLED, "The operation was canceled by the user."},
        {ERROR_CONNECTION_REFUSED, "The remote computer refused the network connection."},
        {ERROR_CONNECTION_ABORTED, "The network connection was aborted by the local system."},
        {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
        {NERR_ResourceNotFound, "The resource name could not be found."},
    };
    return texts;
}

// Each thread starts at ERROR_SUCCESS and sees only its own writes, so an error set on one thread
// is never read on another.
thread_local unsigned long t_lastError = ERROR_SUCCESS;

}  // namespace

// Adds "\r\n" to the stored text, so ERROR_ACCESS_DENIED gives "Access is denied.\r\n"; an unknown
// code gives an empty string without the line break.
QString SystemErrorText(unsigned long code) {
    const auto& texts = SystemTexts();
    const auto found = texts.find(code);
    if (found == texts.end()) return QString();
    return QString::fromLatin1(found->second) + QLatin1String("\r\n");
}

// Several errno values share one number, such as EACCES and EPERM both giving ERROR_ACCESS_DENIED,
// so the mapping cannot be reversed; unlisted values such as EXDEV fall to ERROR_GEN_FAILURE.
unsigned long WinErrorFromErrno(int err) {
    switch (err) {
        // Zero maps to success, so converting errno after no error clears the stored state.
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_BUSY;
        case EISDIR:
            return ERROR_DIRECTORY;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        // EAGAIN, which a non-blocking lock attempt reports, becomes the lock violation number.
        case EAGAIN:
            return ERROR_LOCK_VIOLATION;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case EIO:
            return ERROR_READ_FAULT;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ECONNREFUSED:
            return ERROR_CONNECTION_REFUSED;
        case ECONNABORTED:
        case ECONNRESET:
            return ERROR_CONNECTION_ABORTED;
        case ECANCELED:
            return ERROR_CANCELLED;
        case ENOTSUP:
            return ERROR_NOT_SUPPORTED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

unsigned long GetLastError() { return t_lastError; }

void SetLastError(unsigned long code) { t_lastError = code; }

// Reads errno once, so it has to be called right after the failing call, before anything else can
// overwrite errno.
unsigned long SetLastErrorFromErrno() {
    const unsigned long code = WinErrorFromErrno(errno);
    t_lastError = code;
    return code;
}
