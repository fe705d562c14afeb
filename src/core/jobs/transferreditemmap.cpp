#include "jobs/transferreditemmap.h"

std::optional<TransferredItem> TransferredItemMap::value(const QString& name) const
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return std::nullopt;
    return m_entries.at(*found).second;
}

void TransferredItemMap::insert(const QString& name, const TransferredItem& item)
{
    const auto found = m_index.constFind(name);
    if (found != m_index.cend()) {
        m_entries[*found].second = item;
        return;
    }
    m_index.insert(name, m_entries.size());
    m_entries.append({name, item});
}

void TransferredItemMap::remove(const QString& name)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return;
    m_entries.removeAt(*found);
    reindex();
}

void TransferredItemMap::removeFirst()
{
    if (m_entries.isEmpty())
        return;
    m_entries.removeFirst();
    reindex();
}

void TransferredItemMap::clear()
{
    m_entries.clear();
    m_index.clear();
}

QStringList TransferredItemMap::keys() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        names.append(entry.first);
    return names;
}

QList<TransferredItem> TransferredItemMap::values() const
{
    QList<TransferredItem> items;
    items.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        items.append(entry.second);
    return items;
}

void TransferredItemMap::reindex()
{
    m_index.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries.at(i).first, i);
}
