#pragma once

#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>

class JobListModel;

// Draws the job manager's cells (the expand button, the name block with its remote icons, the
// next-run link, the history button) and turns clicks into the row's actions: a click on a
// button or link runs that action, a click anywhere else in the row taps the row.
class JobListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 70;

    explicit JobListDelegate(const JobListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the clickable parts of a cell lie.
    static QRect expandButtonRect(const QRect& cell);
    static QRect scheduleIconRect(const QRect& cell);
    static QRect historyButtonRect(const QRect& cell);
    static QRect linkRect(const QRect& cell, const QString& text, const QFont& font);

Q_SIGNALS:
    void expandClicked(int row);
    void scheduleClicked(int row);
    void historyClicked(int row);
    void rowTapped(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // A remote's icon, in colours that stand out from the list.
    QPixmap pixmap(const QString& path, int size) const;
    // A sign of the list's own (a chevron, an arrow, the history and repeat marks), in the theme's
    // text colour.
    QPixmap glyph(const QString& path, int size) const;
    void paintNameBlock(QPainter* painter, const QRect& cell, const QFont& font, int row) const;

    const JobListModel& m_model;
    mutable QHash<QString, QIcon> m_icons;
};
