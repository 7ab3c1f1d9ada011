#pragma once

#include <QByteArray>
#include <QString>

// Forms the draft's body from the text the calling application supplied and the
// user's own OWA compose settings (compose font, signature), so that the message
// looks as if it had been started in OWA. The three switches are the user's
// InsertFileName, UseOWAFont and InsertSignature settings.
class CMessageBody {
public:
    // The start of every HTML document the OWA 2003 forms post: doctype and the head
    // that declares UTF-8, up to the end of its META element.
    static constexpr char kExchangeDocumentStart[] =
        "<!DOCTYPE HTML PUBLIC \"-//W3C/DTD HTML 4.0 Transitional//EN\">"
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">";
    // The empty paragraph that stands for a body without text.
    static constexpr char kEmptyParagraph[] = "&nbsp;";

    CMessageBody(bool insertFileName, bool useOwaFont, bool insertSignature);

    // Exchange 2000/2003: the whole HTML document of the "Cmd=save" post (UTF-16;
    // the post is sent as UTF-8). fontTemplate has one "%s" or is empty.
    QString exchange2003Html(const QString& body, const QString& fontTemplate,
                             const QString& signatureHtml) const;

    // OWA 2007/2010: the value of <Body> in the Save post, ready to stand as XML text.
    // bodyTemplate and signature are the narrow texts read from the new-message page
    // (or the OWA 2010 client cache).
    QByteArray owaBody(const QString& body, bool plainText, const QByteArray& bodyTemplate,
                       const QByteArray& signature) const;

    // True when the text already carries a line-structuring tag (<br>, <div>, <tr>, <p>)
    // and is therefore sent as the HTML it is.
    static bool IsHtml(const QString& text);
    // The text itself when it is HTML, otherwise the text with its line breaks as <br>.
    static QString TextToHtml(const QString& text);

    // The compose-font template read from the mailbox root's PROPFIND answer.
    static QString FontTemplateFromPropfind(const QString& answer);
    // The same template from the four values themselves (OWA's user options).
    static QString FontTemplateFromValues(QString name, QString size, QString color,
                                          QString flagsText);

    // Cuts the body box of an OWA 2007/2010 HTML new-message page into the compose
    // template ("%s" where the text goes) and the signature that follows it. escaped
    // tells whether the box holds its HTML entity-escaped (every build but 2007 8.0.x).
    static bool SplitBodyBox(const QByteArray& content, bool escaped, bool isE2010,
                             QByteArray& bodyTemplate, QByteArray& signature);

    // OWA 2007 writes the signature into a script variable of the new-message page. The
    // result is escaped HTML in both forms; the plain-text form has its tags turned into
    // line breaks first.
    static QByteArray ScriptSignature(const QByteArray& page, bool plainText);

    // Drops escaped image tags that load from the web, so that a draft never makes
    // the recipient's client fetch a remote picture; other images stay.
    static QByteArray WithoutRemoteImages(const QByteArray& signature);

private:
    bool bInsertFileName;
    bool bUseOwaFont;
    bool bInsertSignature;
};
