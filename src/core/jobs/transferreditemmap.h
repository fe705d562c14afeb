#pragma once

#include "rclone/transferreditem.h"

#include <QHash>
#include <QList>
#include <QString>

// The transferred files of a job group by name, in the order the names were first inserted.
// Inserting an existing name replaces the value in its place; removing a name and inserting
// it again moves it to the end. Sized for the hundred files a live group keeps.
class TransferredItemMap {
public:
    bool contains(const QString& name) const { return m_index.contains(name); }
    // The item under name, or nothing.
    std::optional<TransferredItem> value(const QString& name) const;
    void insert(const QString& name, const TransferredItem& item);
    void remove(const QString& name);
    // Removes the entry inserted first; nothing when empty.
    void removeFirst();
    void clear();

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QStringList keys() const;
    QList<TransferredItem> values() const;

    bool operator==(const TransferredItemMap& other) const { return m_entries == other.m_entries; }

private:
    void reindex();

    QList<std::pair<QString, TransferredItem>> m_entries;
    QHash<QString, qsizetype> m_index;
};
