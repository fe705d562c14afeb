/*
 * Keeps items in insertion order with lookup by name: m_index leads from a name to its position in
 * m_entries. Both must change together, since a stale position would return another file's item.
 * Gaps have no index entry, so the index size is the true count.
 */
#include "jobs/transferreditemmap.h"

std::optional<TransferredItem> TransferredItemMap::value(const QString& name) const
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return std::nullopt;
    return m_entries.at(*found).item;
}

void TransferredItemMap::insert(const QString& name, const TransferredItem& item)
{
    const auto found = m_index.constFind(name);
    if (found != m_index.cend()) {
        m_entries[*found].item = item;
        return;
    }
    // Has to run before the new position is taken, because compaction renumbers the entries.
    compactIfSparse();
    m_index.insert(name, m_entries.size());
    m_entries.append({name, item, false});
}

void TransferredItemMap::remove(const QString& name)
{
    const auto found = m_index.constFind(name);
    if (found == m_index.cend())
        return;
    dropAt(*found);
}

void TransferredItemMap::removeFirst()
{
    // m_head keeps its advance between calls, so repeated removals from the front do not rescan
    // old gaps.
    while (m_head < m_entries.size() && m_entries.at(m_head).removed)
        ++m_head;
    if (m_head < m_entries.size())
        dropAt(m_head);
}

void TransferredItemMap::clear()
{
    m_entries.clear();
    m_index.clear();
    m_head = 0;
}

void TransferredItemMap::dropAt(qsizetype position)
{
    Entry& entry = m_entries[position];
    // Must precede clearing the name, which is the key to remove.
    m_index.remove(entry.name);
    entry.removed = true;
    entry.name.clear();
    entry.item = TransferredItem();
    if (m_index.isEmpty())
        clear();
}

void TransferredItemMap::compactIfSparse()
{
    const qsizetype gaps = m_entries.size() - m_index.size();
    // With 100 entries of which 40 are live, the 60 gaps trigger compaction; with 150 live of 200,
    // the 50 gaps do not.
    if (gaps < 32 || gaps < m_index.size())
        return;
    QList<Entry> kept;
    kept.reserve(m_index.size());
    for (qsizetype i = m_head; i < m_entries.size(); ++i) {
        if (m_entries.at(i).removed)
            continue;
        m_index[m_entries.at(i).name] = kept.size();
        kept.append(std::move(m_entries[i]));
    }
    m_entries = std::move(kept);
    m_head = 0;
}

QStringList TransferredItemMap::keys() const
{
    QStringList names;
    names.reserve(m_index.size());
    for (qsizetype i = m_head; i < m_entries.size(); ++i) {
        if (!m_entries.at(i).removed)
            names.append(m_entries.at(i).name);
    }
    return names;
}

QList<TransferredItem> TransferredItemMap::values() const
{
    QList<TransferredItem> items;
    items.reserve(m_index.size());
    for (qsizetype i = m_head; i < m_entries.size(); ++i) {
        if (!m_entries.at(i).removed)
            items.append(m_entries.at(i).item);
    }
    return items;
}

bool TransferredItemMap::operator==(const TransferredItemMap& other) const
{
    // Compares live content in order; differing gaps do not matter.
    return size() == other.size() && keys() == other.keys() && values() == other.values();
}
