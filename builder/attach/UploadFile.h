#pragma once

#include <QString>

class CHttpClient;

// Opening an attachment for the upload post.
namespace UploadFile {

// Opens the file read-only for streaming; -1 when it cannot be opened, with the error
// text (context: string `openErrorStringNumber` + " " + `name`) in errorText and in the
// client's lastErrorText.
int Open(CHttpClient& http, const QString& path, const QString& name, int openErrorStringNumber,
         QString& errorText);

}  // namespace UploadFile
