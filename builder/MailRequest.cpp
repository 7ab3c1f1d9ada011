/*
 * Fills and copies an attachment list whose entries are owned through unique_ptr, so each copy
 * holds its own fresh CAttachInfo objects rather than shared ones.
 */
#include "builder/MailRequest.h"

void CArrayAttachInfo::AddAttachment(const QString& path, const QString& alias) {
    m_items.push_back(std::make_unique<CAttachInfo>(path, alias));
}

bool CArrayAttachInfo::SetLastAlias(const QString& alias) {
    if (m_items.empty()) return false;
    m_items.back()->alias = alias;
    return true;
}

void CArrayAttachInfo::Copy(const CArrayAttachInfo& other) {
    // The new list is built aside and moved in last, so Copy(*this) works; null entries are
    // dropped.
    std::vector<std::unique_ptr<CAttachInfo>> copies;
    copies.reserve(other.m_items.size());
    for (const auto& item : other.m_items)
        if (item) copies.push_back(std::make_unique<CAttachInfo>(item->path, item->alias));
    m_items = std::move(copies);
}
