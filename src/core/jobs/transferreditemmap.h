#pragma once

#include "rclone/transferreditem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The transferred files of a job group by name, in the order the names were first inserted.
// Inserting an existing name replaces the value in its place; removing a name and inserting
// it again moves it to the end. Removing leaves a gap in the order that later inserts close
// up now and then, so neither a remove nor a removeFirst renumbers the whole map.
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

    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }
    QStringList keys() const;
    QList<TransferredItem> values() const;

    bool operator==(const TransferredItemMap& other) const;

private:
    struct Entry {
        QString name;
        TransferredItem item;
        // A removed entry stays as a gap until the next compaction.
        bool removed = false;
    };
    void dropAt(qsizetype position);
    // Closes the gaps when they outnumber the entries.
    void compactIfSparse();

    // The entries in order, gaps included; m_index holds the position of each name.
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    // Entries before this position are gone.
    qsizetype m_head = 0;
};
