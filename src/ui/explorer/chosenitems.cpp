/*
 * Keeps the count and first entry at hand and leaves the full list to a stored function.
 */
#include "explorer/chosenitems.h"

// The first entry is copied before the list moves into the closure; members initialise in
// declaration order.
ChosenItems::ChosenItems(QList<FileItem> items)
    : m_count(items.size()),
      m_first(items.isEmpty() ? std::nullopt : std::optional<FileItem>(items.first())),
      m_make([items = std::move(items)] { return items; })
{
}

ChosenItems::ChosenItems(qsizetype count, std::optional<FileItem> first, std::function<QList<FileItem>()> make)
    : m_count(count), m_first(std::move(first)), m_make(std::move(make))
{
}

QList<FileItem> ChosenItems::make() const
{
    return m_make ? m_make() : QList<FileItem>();
}
