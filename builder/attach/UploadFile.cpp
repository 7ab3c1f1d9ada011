#include "builder/attach/UploadFile.h"

#include <fcntl.h>

#include <cerrno>

#include "common/Language.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpHelpers.h"
#include "platform/SystemError.h"

namespace UploadFile {

int Open(CHttpClient& http, const QString& path, const QString& name, int openErrorStringNumber,
         QString& errorText) {
    const QByteArray nativePath = path.toLocal8Bit();
    const int descriptor = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        return descriptor;
    }
    const unsigned long code = WinErrorFromErrno(errno);
    errorText = FormatErrorText(LoadText(openErrorStringNumber) + " " + name, code);
    http.setLastErrorText(errorText);
    return -1;
}

}  // namespace UploadFile
