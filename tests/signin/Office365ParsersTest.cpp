#include "net/signin/Office365Parsers.h"

#include <gtest/gtest.h>

#include "PageFixtures.h"

namespace {

TEST(Office365LoginPageParser, ReadsPostAddressAndTokens) {
    const Office365LoginPageParser page(LoadPage("o365-login.html"));
    EXPECT_TRUE(page.IsComplete());
    EXPECT_EQ(
        page.sPostUrl,
        "https://login.example.net/ppsecure/post.srf?wa=wsignin1.0&rpsnv=4&wreply=https:%2F%2F"
        "outlook.example.net%2Fowa%2F&id=260563&CBCXT=out");
    EXPECT_EQ(page.sRBlob, "Yz0xNDAwMDAwMDAwO2I9MTtzPTE=");
    EXPECT_EQ(page.sPPFT, "CfRmvZ9e!Xy7*Kx8$$");
}

TEST(Office365LoginPageParser, IncompleteWhenAValueIsMissingOrUnusable) {
    const QString page = LoadPage("o365-login.html");
    QString relativePost = page;
    relativePost.replace("var srf_uPost='https://login.example.net", "var srf_uPost='");
    QString unclosedFt = page;
    unclosedFt.replace("$$\"/>'", "$$\">'");
    QString otherPpftId = page;
    otherPpftId.replace("id=\"i0327\"", "id=\"i0328\"");
    for (const QString& text :
         {relativePost, unclosedFt, otherPpftId, LoadPage("owa2010-logon.html")}) {
        EXPECT_FALSE(Office365LoginPageParser(text).IsComplete());
    }
    EXPECT_TRUE(Office365LoginPageParser(relativePost).sPostUrl.isEmpty());
}

TEST(Office365AutoLoginParser, SendsEachInputByIdEncoded) {
    const Office365AutoLoginParser answer(LoadPage("o365-autologin.html"));
    EXPECT_EQ(answer.sSecondUrl, "https://outlook.example.net/owa/?wa=wsignin1.0");
    // Values go as the page wrote them (entities included), encoded once.
    EXPECT_EQ(answer.sSecondPost,
              "wa=wsignin1%2E0&wresult=t%3DEwBAAq%2BZZ%2F2%3D&"
              "wctx=rm%3D0%26amp%3Bid%3Dpassive%26amp%3Bru%3D%252fowa%252f&");
    EXPECT_TRUE(answer.IsComplete());
}

TEST(Office365AutoLoginParser, InputsWithoutIdsGiveNothingToPost) {
    const Office365AutoLoginParser answer(LoadPage("o365-autologin-no-ids.html"));
    EXPECT_EQ(answer.sSecondUrl, "https://outlook.example.net/owa/?wa=wsignin1.0");
    EXPECT_TRUE(answer.sSecondPost.isEmpty());
    EXPECT_FALSE(answer.IsComplete());
}

TEST(Office365AutoLoginParser, EdgeCases) {
    // A refused password: the sign-in page again, with no form.
    EXPECT_FALSE(Office365AutoLoginParser(LoadPage("o365-login.html")).IsComplete());
    // The scan stops at the first input without a value; later inputs are not sent.
    const Office365AutoLoginParser stopped(
        "<form action=\"https://o.example.net/owa/\"><input id=\"a\" value=\"1\">"
        "<input id=\"b\" value=\"\"><input id=\"c\" value=\"3\"></form>");
    EXPECT_EQ(stopped.sSecondPost, "a=1&");
    // A form action the HTTP client cannot use stops before the inputs.
    const Office365AutoLoginParser relative("<form action=\"/owa/\"><input id=\"a\" value=\"1\">");
    EXPECT_EQ(relative.sSecondUrl, "/owa/");
    EXPECT_TRUE(relative.sSecondPost.isEmpty());
    // The attribute key is matched exactly: action written as ACTION is not read.
    EXPECT_TRUE(
        Office365AutoLoginParser("<form ACTION=\"https://o.example.net/\">").sSecondUrl.isEmpty());
    // Inputs before the form are not the form's.
    const Office365AutoLoginParser before(
        "<input id=\"x\" value=\"0\"><form action=\"https://o/\">");
    EXPECT_TRUE(before.sSecondPost.isEmpty());
}

}  // namespace
