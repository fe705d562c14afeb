#pragma once

#include "rclone/fileitem.h"

#include <QList>

#include <functional>
#include <optional>

// The entries a command acts on, made into records only when the command runs. A selection of
// a few hundred thousand entries takes a while to copy, while a menu or a key only needs to
// know how many there are and which comes first.
class ChosenItems {
public:
    // From this many entries on, the records are made on a worker thread.
    static constexpr qsizetype kMakeOnWorker = 10000;

    ChosenItems() = default;
    ChosenItems(QList<FileItem> items);  // NOLINT: a list stands for itself
    // `count` entries, the first of them `first`, that `make` gives; `make` keeps no state of
    // the GUI thread and may run on a worker thread.
    ChosenItems(qsizetype count, std::optional<FileItem> first, std::function<QList<FileItem>()> make);

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The first entry; none when there is none.
    const std::optional<FileItem>& first() const { return m_first; }
    // The one entry when there is exactly one.
    std::optional<FileItem> single() const { return m_count == 1 ? m_first : std::nullopt; }
    bool makesOnWorker() const { return m_count >= kMakeOnWorker; }
    // The records, in order.
    QList<FileItem> make() const;

private:
    qsizetype m_count = 0;
    std::optional<FileItem> m_first;
    std::function<QList<FileItem>()> m_make;
};
