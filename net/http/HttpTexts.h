#pragma once

#include <QString>

// String-table numbers of the client's error contexts and labels.
inline constexpr int kTextErrorSendingRequest = 11;
inline constexpr int kTextInternetSessionError = 19;
inline constexpr int kTextGetHttpConnectionError = 20;
inline constexpr int kTextWriteHeadersError = 21;
inline constexpr int kTextWriteBodyError = 22;
inline constexpr int kTextFileReadError = 23;
inline constexpr int kTextFileWriteError = 24;
inline constexpr int kTextFailed = 25;
inline constexpr int kTextQueryHeadersFailed = 26;
inline constexpr int kTextReadDataError = 27;
inline constexpr int kTextContextLabel = 28;
inline constexpr int kTextSystemTextLabel = 29;
inline constexpr int kTextErrorLabel = 30;
inline constexpr int kTextUnknownSystemError = 31;
inline constexpr int kTextSystemTextTooLarge = 32;
inline constexpr int kTextAddHeadersError = 40;
inline constexpr int kTextCannotParseUrl = 41;
inline constexpr int kTextOnlyHttpAndHttps = 42;

// Each program hands the client its own numbers at start-up, before any request: the
// constants above are the composer's, and a program whose string table files one of
// these texts under another number renumbers it here.
void SetHttpTextNumber(int text, int number);

// The text through the selected language file.
QString HttpText(int text);
