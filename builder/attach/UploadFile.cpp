#include "builder/attach/UploadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/Language.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpHelpers.h"
#include "platform/SystemError.h"

namespace UploadFile {

int Open(CHttpClient& http, const QString& path, const QString& name, int openErrorStringNumber,
         QString& errorText) {
    const QByteArray nativePath = path.toLocal8Bit();
    // Opened without blocking, so a FIFO or a device put in the file's place cannot hold
    // the build; only a regular file is streamed.
    int descriptor = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    unsigned long code = 0;
    struct stat status {};
    if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        return descriptor;
    }
    if (descriptor >= 0) {
        ::close(descriptor);
        code = ERROR_INVALID_FUNCTION;
    } else {
        code = WinErrorFromErrno(errno);
    }
    errorText = FormatErrorText(LoadText(openErrorStringNumber) + " " + name, code);
    http.setLastErrorText(errorText);
    return -1;
}

}  // namespace UploadFile
