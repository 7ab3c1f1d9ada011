#pragma once

#include <QByteArray>
#include <QString>

// The Office 365 sign-in page: where its form posts to and the two tokens the post
// must return. Complete only when all three were found.
// From its script (fixture tests/discovery/pages/o365-login.html):
//     var srf_uPost='https://login.example.net/ppsecure/post.srf?wa=wsignin1.0&...';
//     var srf_sRBlob='Yz0xNDAwMDAwMDAwO2I9MTtzPTE=';
//     var srf_sFT='<input type="hidden" name="PPFT" id="i0327" value="CfRmvZ9e!Xy7*Kx8$$"/>';
class Office365LoginPageParser {
public:
    Office365LoginPageParser() = default;
    explicit Office365LoginPageParser(const QString& page);

    bool IsComplete() const;

    QString sPostUrl;  // kept only when it is an address the HTTP client can use
    QString sRBlob;
    QString sPPFT;
};

// The page that answers the credentials post: a form that the browser would submit
// by script. Its inputs are sent on by their id attribute, as the page's script does.
// (fixture tests/discovery/pages/o365-autologin.html):
//     <form name="fmHF" id="fmHF" action="https://outlook.example.net/owa/?wa=wsignin1.0" ...>
//     <input type="hidden" name="wa" id="wa" value="wsignin1.0">
//     <input type="hidden" name="wresult" id="wresult" value="t=EwBAAq+ZZ/2=">
class Office365AutoLoginParser {
public:
    Office365AutoLoginParser() = default;
    explicit Office365AutoLoginParser(const QString& page);

    // Both empty when the post was refused (the page carries no such form).
    bool IsComplete() const { return !sSecondUrl.isEmpty() && !sSecondPost.isEmpty(); }

    QString sSecondUrl;      // the form's action
    QByteArray sSecondPost;  // "id=value&" for each input, encoded, ending in "&"
};
