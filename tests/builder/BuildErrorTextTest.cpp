#include "builder/BuildErrorText.h"

#include "resources/StringTables.h"

#include <gtest/gtest.h>

using namespace BuildErrorText;

class BuildErrorTextTest : public ::testing::Test {
protected:
    void SetUp() override { InstallStringTable(KpcomposeStringTable()); }
};

TEST_F(BuildErrorTextTest, StepTextsInTheirShape) {
    EXPECT_EQ(UnexpectedStatus(kSaveFailed, 500) + HeadersPart("HTTP/1.1 500 Oops\r\n"),
              QString("An error has occurred attempting to save a new message.\n\nStatus Code: "
                      "500\n\nHeaders:\nHTTP/1.1 500 Oops\r\n"));
    EXPECT_EQ(
        ErrorPage(kNewMailFailed, "Mailbox full"),
        QString("An error has occurred attempting to create a new message: Mailbox full\n\n"));
    EXPECT_EQ(Unreadable(kDataTransferError), QString("Data transfer error.\n\n"));
    EXPECT_EQ(Success(kUploadDone, 200),
              QString("Successfully uploaded the file.\n\nStatus Code: 200\n\n"));
    EXPECT_EQ(BodyPart("<html/>"), QString("Body:\n<html/>"));
}
