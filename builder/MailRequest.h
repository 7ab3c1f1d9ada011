#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One attachment named on the command line: the local file and the name under which it
// is presented in the message (empty: the builder derives one from the path).
class CAttachInfo {
public:
    explicit CAttachInfo(const QString& path_, const QString& alias_ = {})
        : path(path_), alias(alias_) {}

    QString path;
    QString alias;
};

// The attachments of one request, in command-line order. Owns its elements; copies are
// deep, so the composer can hand the worker its own list and still delete the files.
class CArrayAttachInfo {
public:
    CArrayAttachInfo() = default;
    CArrayAttachInfo(const CArrayAttachInfo& other) { Copy(other); }
    CArrayAttachInfo& operator=(const CArrayAttachInfo& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    CArrayAttachInfo(CArrayAttachInfo&&) = default;
    CArrayAttachInfo& operator=(CArrayAttachInfo&&) = default;

    void AddAttachment(const QString& path, const QString& alias = {});
    // False (and nothing changes) when the array is empty.
    bool SetLastAlias(const QString& alias);
    // Replaces the content by new elements with the same path and alias as `other`'s.
    void Copy(const CArrayAttachInfo& other);

    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    const CAttachInfo& GetAt(int index) const { return *m_items.at(index); }
    CAttachInfo& GetAt(int index) { return *m_items.at(index); }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CAttachInfo>> m_items;
};

// What the command line asks for. Empty texts mean "not given".
struct MailRequest {
    QString to;  // recipients separated by ";"
    QString cc;
    QString bcc;
    QString subject;
    QString body;
    CArrayAttachInfo attachments;
    int silent = 0;
    // Files a mailto link names ("attach=", "attachment="), decoded and as given. They
    // belong to the user: attached only once the user has confirmed them, never deleted.
    QStringList linkFiles;

    // True when there is anything to send: a recipient, a subject, a body or a file.
    bool HasMail() const {
        return !attachments.IsEmpty() || !linkFiles.isEmpty() || !to.isEmpty() || !cc.isEmpty() ||
               !bcc.isEmpty() || !subject.isEmpty() || !body.isEmpty();
    }
};
