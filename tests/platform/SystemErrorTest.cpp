/*
 * Checks the error helpers. They give fixed English texts in Windows format for Windows error
 * codes, map errno numbers to Windows error numbers, and keep a last-error value that each thread
 * holds separately.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/SystemError.h"

namespace {

// Each text ends with CRLF. A code without an entry gives an empty string, as 99999 does.
TEST(SystemError, EnglishTextsAsWindowsFormatsThem) {
    const struct {
        unsigned long code;
        const char* text;
    } cases[] = {
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {32, "The process cannot access the file because it is being used by another process.\r\n"},
        {59, "An unexpected network error occurred.\r\n"},
        {80, "The file exists.\r\n"},
        {183, "Cannot create a file when that file already exists.\r\n"},
        {1062, "The service has not been started.\r\n"},
        {1223, "The operation was canceled by the user.\r\n"},
        {2222, "The resource name could not be found.\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemErrorText(c.code), QString::fromLatin1(c.text)) << c.code;
    EXPECT_TRUE(SystemErrorText(99999).isEmpty());
}

TEST(SystemError, ErrnoMapsToTheWindowsNumber) {
    EXPECT_EQ(WinErrorFromErrno(0), ERROR_SUCCESS);
    EXPECT_EQ(WinErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WinErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WinErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
    // EPROTO gets the generic failure code, ERROR_GEN_FAILURE.
    EXPECT_EQ(WinErrorFromErrno(EPROTO), ERROR_GEN_FAILURE);
}

TEST(SystemError, LastErrorIsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    unsigned long seen = 0;
    // The new thread reads ERROR_SUCCESS even though this thread set ERROR_ACCESS_DENIED, so the
    // two threads do not share the value.
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    errno = ENOENT;
    // SetLastErrorFromErrno converts the current errno, stores the result as the last error and
    // also returns it.
    EXPECT_EQ(SetLastErrorFromErrno(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
