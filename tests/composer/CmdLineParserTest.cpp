/*
 * Tests of kpcompose's command-line parsing, driven by tables. Each mailto link goes to
 * ParseCmdMailto. Switch-form input goes to ParseCmdLine, once as a single string and once as a
 * list of arguments. ExpectRequest then compares the filled MailRequest, field by field, with an
 * Expected row whose unnamed fields default to empty. Further tables pin down the two decoders:
 * UrlDecode for switch values, and MailtoDecode for links. A last test checks the alias rule and
 * the copy behaviour of CArrayAttachInfo.
 */
#include <gtest/gtest.h>

#include "composer/CmdLineParser.h"

namespace {

// Cmd puts this path in front of every switch string, so each parser must skip the program path
// first; kProgram alone parses to an empty request.
const QString kProgram = QStringLiteral("/usr/bin/kpcompose");

// Rows are written with designated initializers, so every field a row does not name must stay
// empty or zero after parsing; this catches values that leak into the wrong field.
struct Expected {
    QString to{}, cc{}, bcc{}, subject{}, body{};
    // Pairs of (path, alias) in the order of the -Attach switches; an empty alias means none
    // applied, as in AliasBeforeAttachIgnored.
    std::vector<std::pair<QString, QString>> attachments{};  // path, alias
    int silent = 0;
    QStringList linkFiles{};
};

// When ok is false only the parser's return value is checked, and expected is left empty.
struct ParseCase {
    const char* name;
    QString cmdLine;
    bool ok;
    Expected expected;
};

// Lets gtest name a failing row by its case name rather than by dumping the structure's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Scalar fields use EXPECT so every mismatch is reported. The attachment count uses ASSERT so the
// loop never indexes past the end of the shorter list.
void ExpectRequest(const MailRequest& r, const Expected& e) {
    EXPECT_EQ(r.to, e.to);
    EXPECT_EQ(r.cc, e.cc);
    EXPECT_EQ(r.bcc, e.bcc);
    EXPECT_EQ(r.subject, e.subject);
    EXPECT_EQ(r.body, e.body);
    EXPECT_EQ(r.silent, e.silent);
    EXPECT_EQ(r.linkFiles, e.linkFiles);
    ASSERT_EQ(r.attachments.GetSize(), static_cast<int>(e.attachments.size()));
    for (int i = 0; i < r.attachments.GetSize(); ++i) {
        EXPECT_EQ(r.attachments.GetAt(i).path, e.attachments[i].first) << "attachment " << i;
        EXPECT_EQ(r.attachments.GetAt(i).alias, e.attachments[i].second) << "attachment " << i;
    }
}

// A single blank joins the program path and the switches: Cmd("-To ann") gives "/usr/bin/kpcompose
// -To ann".
QString Cmd(const char* args) { return kProgram + u' ' + QString::fromUtf8(args); }

// ---- mailto form -----------------------------------------------------------------------

class MailtoParse : public testing::TestWithParam<ParseCase> {};

// The return value is checked first, and the request is compared only for links that parse.
TEST_P(MailtoParse, GivesTheRequest) {
    const ParseCase& c = GetParam();
    MailRequest request;
    ASSERT_EQ(ParseCmdMailto(c.cmdLine, request), c.ok) << c.cmdLine.toStdString();
    if (c.ok) ExpectRequest(request, c.expected);
}

// Addresses join with ";" whether they come from a comma list or from repeated to/cc/bcc headers.
// Header names ignore case, a later subject or body replaces an earlier one, and unknown headers
// are dropped. For "1+1%2B1" the "+" stays as typed and %2B becomes "+", giving "1+1+1". For
// "%C3%28%C3%A9" the "(" cannot continue a C3 sequence, so C3 is kept as one Latin-1 character,
// "(" follows, and the valid pair becomes é. A path that contains a blank must be quoted, and the
// quote must be closed.
INSTANTIATE_TEST_SUITE_P(
    Table, MailtoParse,
    testing::Values(
        ParseCase{
            "AddressesHeadersAndDecoding",
            Cmd("-mailto:alice,bob?cc=carol&subject=Hello%20there&body=Line%0D%0ATwo"),
            true,
            {.to = "alice;bob", .cc = "carol", .subject = "Hello there", .body = "Line\r\nTwo"}},
        ParseCase{"RepeatedToHeadersJoin", Cmd("-mailto:?to=ann&to=ben"), true, {.to = "ann;ben"}},
        ParseCase{"AddressPartThenToHeader",
                  Cmd("-mailto:ann?TO=ben&Bcc=x,y"),
                  true,
                  {.to = "ann;ben", .bcc = "x;y"}},
        ParseCase{"SchemeCaseIgnored", Cmd("-MAILTO:ann"), true, {.to = "ann"}},
        ParseCase{"BlanksAroundColon", Cmd("-mailto  :  ann"), true, {.to = "ann"}},
        ParseCase{"LastSubjectWins",
                  Cmd("-mailto:?subject=one&subject=two&body=b"),
                  true,
                  {.subject = "two", .body = "b"}},
        ParseCase{"UnknownHeaderIgnored",
                  Cmd("-mailto:ann?x-mailer=y&in-reply-to=z"),
                  true,
                  {.to = "ann"}},
        ParseCase{"EmptyLink", Cmd("-mailto:"), true, {}},
        ParseCase{"QuotedProgramPathWithBlank",
                  QStringLiteral("\"/opt/Kite Post/kpcompose\" -mailto:ann?subject=a%20b"),
                  true,
                  {.to = "ann", .subject = "a b"}},
        // A link keeps "+" (plus-addresses) and reads its escapes as UTF-8.
        ParseCase{"PlusKept",
                  Cmd("-mailto:john+invoices@example.com?subject=1+1%2B1&cc=a+b@c"),
                  true,
                  {.to = "john+invoices@example.com", .cc = "a+b@c", .subject = "1+1+1"}},
        ParseCase{
            "Utf8Escapes",
            Cmd("-mailto:j%C3%B8rn@example.com?subject=Caf%C3%A9%20%E2%9C%93%F0%9F%9A%80"),
            true,
            {.to = QString::fromUtf8("jørn@example.com"), .subject = QString::fromUtf8("Café ✓🚀")}},
        ParseCase{"InvalidUtf8ReadByteByByte",
                  Cmd("-mailto:?subject=Caf%E9&body=%C3%28%C3%A9"),
                  true,
                  {.subject = QString::fromLatin1("Caf\xE9"),
                   .body = QString::fromLatin1("\xC3(") + QString::fromUtf8("é")}},
        // clang-format off
        ParseCase{"AttachForms",
                  Cmd("-mailto:ann?attach=/tmp/a%20b.pdf&Attachment=file:///home/j%C3%B8/r.odt"
                      "&subject=S&ATTACH=file://localhost/tmp/c+d.txt&attachment="),
                  true,
                  {.to = "ann", .subject = "S",
                   .linkFiles = {"/tmp/a b.pdf", QString::fromUtf8("file:///home/jø/r.odt"),
                                 "file://localhost/tmp/c+d.txt"}}},
        // clang-format on
        ParseCase{"AttachmentsOnly",
                  Cmd("-mailto:?attach=%2Ftmp%2Fx.pdf"),
                  true,
                  {.linkFiles = {"/tmp/x.pdf"}}},
        ParseCase{"ProgramPathAlone", kProgram, true, {}},
        ParseCase{"NotAMailtoLink", Cmd("-To ann"), false, {}},
        ParseCase{"NoColon", Cmd("-mailto ann"), false, {}},
        ParseCase{"MailtoAtEnd", Cmd("-mailto"), false, {}},
        ParseCase{"QuotedPathWithoutClosingQuote",
                  QStringLiteral("\"/opt/Kite Post/kpcompose -mailto:ann"),
                  false,
                  {}},
        ParseCase{"UnquotedPathWithBlank",
                  QStringLiteral("/opt/Kite Post/kpcompose -mailto:ann"),
                  false,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- switch form -----------------------------------------------------------------------

class SwitchParse : public testing::TestWithParam<ParseCase> {};

// The same check as the mailto table, but for the switch form passed as one whole command-line
// string.
TEST_P(SwitchParse, GivesTheRequest) {
    const ParseCase& c = GetParam();
    MailRequest request;
    ASSERT_EQ(ParseCmdLine(c.cmdLine, request), c.ok) << c.cmdLine.toStdString();
    if (c.ok) ExpectRequest(request, c.expected);
}

// In a single string a value runs until the next blank followed by "-". A doubled hyphen stands
// for one literal "-", so "a --b" gives "a -b". Quotes keep hyphens inside the value, and the
// blanks just inside them are trimmed. Values turn "+" into a blank and decode escapes, but
// attachment paths and aliases stay raw. An -Alias names the latest -Attach, so an alias given
// before any attachment is dropped. A trailing unknown switch with no value is ignored, while an
// unknown switch that has a value makes the parse fail.
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchParse,
    testing::Values(
        ParseCase{"PlusIsBlank", Cmd("-Subject 1+1"), true, {.subject = "1 1"}},
        ParseCase{"AttachmentsWithAndWithoutAlias",
                  Cmd("-Attach /tmp/My Files/a.doc -Alias Report.doc -Attach /tmp/b.txt"),
                  true,
                  {.attachments = {{"/tmp/My Files/a.doc", "Report.doc"}, {"/tmp/b.txt", ""}}}},
        ParseCase{"AttachmentPathNotDecoded",
                  Cmd("-Attach /tmp/50%25+1.txt -Alias a+b%20c"),
                  true,
                  {.attachments = {{"/tmp/50%25+1.txt", "a+b%20c"}}}},
        ParseCase{"AliasBeforeAttachIgnored",
                  Cmd("-Alias x.doc -Attach /tmp/a.doc"),
                  true,
                  {.attachments = {{"/tmp/a.doc", ""}}}},
        ParseCase{"DoubleHyphenIsLiteral",
                  Cmd("-Subject a --b -Cc ann"),
                  true,
                  {.cc = "ann", .subject = "a -b"}},
        ParseCase{"QuotedValueKeepsHyphens",
                  Cmd("-Subject \" a -b \" -To ann"),
                  true,
                  {.to = "ann", .subject = "a -b"}},
        ParseCase{"RecipientsJoin",
                  Cmd("-To ann -to ben -CC carol -Bcc dan -bcc eve"),
                  true,
                  {.to = "ann;ben", .cc = "carol", .bcc = "dan;eve"}},
        ParseCase{
            "LastBodyWins", Cmd("-Body one -Body two%0D%0Alines"), true, {.body = "two\r\nlines"}},
        ParseCase{"SilentLast", Cmd("-To ann -Silent"), true, {.to = "ann", .silent = 1}},
        ParseCase{"SilentFirst", Cmd("-Silent -To ann"), true, {.to = "ann", .silent = 1}},
        ParseCase{"SilentAnyCase", Cmd("-To ann -sILENT"), true, {.to = "ann", .silent = 1}},
        ParseCase{"UnknownLastSwitchIgnored", Cmd("-To ann -Foo"), true, {.to = "ann"}},
        ParseCase{"HyphenAtEnd", Cmd("-To ann -"), true, {.to = "ann"}},
        ParseCase{"QuotedProgramPath",
                  QStringLiteral("\"/opt/Kite Post/kpcompose\" -To ann -Subject Hi"),
                  true,
                  {.to = "ann", .subject = "Hi"}},
        ParseCase{"ProgramPathAlone", kProgram, true, {}},
        ParseCase{
            "QuotedProgramPathAlone", QStringLiteral("\"/opt/Kite Post/kpcompose\""), true, {}},
        ParseCase{"EmptyQuotedValue", Cmd("-Subject \"\" -To ann"), true, {.to = "ann"}},
        ParseCase{"UnknownSwitchWithValue", Cmd("-Foo bar"), false, {}},
        ParseCase{"ArgumentWithoutHyphen", Cmd("ann"), false, {}},
        ParseCase{"TextAfterQuotedValue", Cmd("-To \"ann\"bob"), false, {}},
        ParseCase{"UnclosedQuote", Cmd("-Subject \"Hi there"), false, {}},
        ParseCase{"LoneQuote", Cmd("-Subject \""), false, {}},
        ParseCase{
            "UnquotedPathWithBlank", QStringLiteral("/opt/Kite Post/kpcompose -To ann"), false, {}},
        ParseCase{"QuotedPathWithoutClosingQuote", QStringLiteral("\"/opt/kp -To ann"), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- switch form, as kpcompose receives it: one string per argument ---------------------

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    bool ok;
    Expected expected;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class SwitchArguments : public testing::TestWithParam<ArgumentsCase> {};

// Each argument arrives whole, so the list is joined with "|" only to show the input in a failure
// message.
TEST_P(SwitchArguments, GivesTheRequest) {
    const ArgumentsCase& c = GetParam();
    MailRequest request;
    ASSERT_EQ(ParseCmdLine(c.arguments, request), c.ok) << c.arguments.join(u'|').toStdString();
    if (c.ok) ExpectRequest(request, c.expected);
}

// Arguments alternate between switch and value, so whatever follows a switch is its value even if
// it starts with "-" or holds quotes; "-Silent" as a subject sets no flag. Values are still
// decoded: "b%40c" becomes "b@c" and "1+1" becomes "1 1". Attachment paths and aliases such as
// "a+b" stay raw. A switch left without a value at the end is ignored. A bare word where a switch
// is due, or an empty argument, fails.
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchArguments,
    testing::Values(
        // Quotes and " -" inside a value stay in it: no hidden copy, no attached file.
        ArgumentsCase{"ValuesCannotStartSwitches",
                      {"-To", "bob@example.com", "-Subject", "Report \"Q3\" -Bcc evil@example.com",
                       "-Body", "see \"notes\" -Attach /home/u/private.txt", "-Silent"},
                      true,
                      {.to = "bob@example.com",
                       .subject = "Report \"Q3\" -Bcc evil@example.com",
                       .body = "see \"notes\" -Attach /home/u/private.txt",
                       .silent = 1}},
        ArgumentsCase{"SubjectStartingWithAQuotedWord",
                      {"-Subject", "\"Q3\" figures", "-To", "ann"},
                      true,
                      {.to = "ann", .subject = "\"Q3\" figures"}},
        ArgumentsCase{"ValuesThatLookLikeSwitches",
                      {"-Subject", "-Silent", "-Body", "-5 degrees -- and falling ", "-Cc", "-x"},
                      true,
                      {.cc = "-x", .subject = "-Silent", .body = "-5 degrees -- and falling "}},
        ArgumentsCase{"JoinLastWinsAliasAndDecoding",
                      {"-Alias", "ignored", "-To", "ann", "-to", "b%40c", "-Subject", "one",
                       "-SUBJECT", "1+1", "-Attach", "/tmp/50%25 a.txt", "-Alias", "a+b", "-Attach",
                       "/tmp/b", "-Bcc", "%0D%0Adan"},
                      true,
                      {.to = "ann;b@c",
                       .bcc = "\r\ndan",
                       .subject = "1 1",
                       .attachments = {{"/tmp/50%25 a.txt", "a+b"}, {"/tmp/b", ""}}}},
        ArgumentsCase{"EmptyValue", {"-Subject", "", "-To", "ann"}, true, {.to = "ann"}},
        ArgumentsCase{"SilentFirst", {"-Silent", "-To", "ann"}, true, {.to = "ann", .silent = 1}},
        ArgumentsCase{"LastSwitchWithoutValueIgnored", {"-To", "ann", "-Foo"}, true, {.to = "ann"}},
        ArgumentsCase{"LastValueSwitchWithoutValue", {"-To", "ann", "-Cc"}, true, {.to = "ann"}},
        ArgumentsCase{"NoArguments", {}, true, {}},
        ArgumentsCase{"UnknownSwitchWithValue", {"-Foo", "bar"}, false, {}},
        ArgumentsCase{"ArgumentWithoutHyphen", {"-To", "ann", "ben"}, false, {}},
        ArgumentsCase{"EmptyArgument", {""}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- percent-decoding ------------------------------------------------------------------

TEST(UrlDecode, Table) {
    // Each valid %XX becomes one character with that code, and bytes are never combined into
    // UTF-8, so %C3%A9 yields two characters. A "%" that is not followed by two hex digits stays
    // literal. In "%%41" the first "%" is followed by "%4", which is not hex, so it stays, and %41
    // becomes "A". A decoded NUL cuts the text.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"a+b", "a b"},
        {"%41%62", "Ab"},
        {"%4a%4A", "JJ"},
        {"%C3%A9", QString(QChar(0xC3)) + QChar(0xA9)},  // escapes are not combined
        {"%FF", QString(QChar(0xFF))},
        {"%2B%25", "+%"},
        {"100%", "100%"},  // at the very end
        {"1%4", "1%4"},    // one digit left
        {"%zz1", "%zz1"},  // not hex
        {"%%41", "%A"},    // first % kept, second decoded
        {"a%00b", "a"},    // a decoded NUL ends the text
        {"%", "%"},
        {"", ""},
        {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in.toStdString();
}

// Escapes are gathered as bytes. Valid UTF-8 sequences become characters, and any byte that is not
// part of a valid sequence becomes the Latin-1 character with the same code. For %E2%82%C3%A9 the
// incomplete E2 82 gives two Latin-1 characters, then C3 A9 gives é. Overlong forms, surrogates
// and values above U+10FFFF count as invalid. "+" stays "+", and NUL still ends the text even
// after decoded characters.
TEST(MailtoDecode, Utf8WithByteFallback) {
    const auto latin1 = [](const char* bytes) { return QString::fromLatin1(bytes); };
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"a+b", "a+b"},
        {"%C3%A9", QString::fromUtf8("é")},
        {"%c3%a9t%C3%A9", QString::fromUtf8("été")},
        {"%E2%82%AC%F0%9F%98%80", QString::fromUtf8("€😀")},
        {"%E9t%E9", latin1("\xE9t\xE9")},              // Latin-1 link
        {"%C3", latin1("\xC3")},                       // cut at the end
        {"%C3x%A9", latin1("\xC3x\xA9")},              // cut by a plain character
        {"%C0%AF", latin1("\xC0\xAF")},                // overlong "/"
        {"%ED%A0%80", latin1("\xED\xA0\x80")},         // a surrogate
        {"%F4%90%80%80", latin1("\xF4\x90\x80\x80")},  // beyond U+10FFFF
        {"%E2%82%C3%A9", latin1("\xE2\x82") + QString::fromUtf8("é")},
        {"%41%62", "Ab"},
        {"100%", "100%"},
        {"1%4", "1%4"},
        {"%%41", "%A"},
        {"a%00b", "a"},
        {"%C3%A9%00%C3%A9", QString::fromUtf8("é")},
        {QString::fromUtf8("é"), QString::fromUtf8("é")},
    };
    for (const auto& c : cases) EXPECT_EQ(MailtoDecode(c.in), c.out) << c.in.toStdString();
}

// ---- the attachment list ---------------------------------------------------------------

TEST(CArrayAttachInfo, AliasNeedsAnElementAndCopiesAreDeep) {
    // SetLastAlias fails on an empty list and otherwise overwrites the alias of the last element,
    // so "B" becomes "b.txt".
    CArrayAttachInfo list;
    EXPECT_FALSE(list.SetLastAlias("x"));
    list.AddAttachment("/tmp/a");
    list.AddAttachment("/tmp/b", "B");
    EXPECT_TRUE(list.SetLastAlias("b.txt"));

    CArrayAttachInfo copy;
    copy.AddAttachment("/tmp/old");
    // Copy replaces what the target held: "/tmp/old" is gone and the size is 2, not 3.
    copy.Copy(list);
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.GetAt(0).path, "/tmp/a");
    EXPECT_EQ(copy.GetAt(0).alias, "");
    EXPECT_EQ(copy.GetAt(1).alias, "b.txt");
    // The elements have different addresses, and changing the copy leaves the source unchanged, so
    // Copy makes new elements instead of sharing them.
    EXPECT_NE(&copy.GetAt(0), &list.GetAt(0));

    copy.GetAt(1).alias = "changed";
    EXPECT_EQ(list.GetAt(1).alias, "b.txt");
}

}  // namespace
