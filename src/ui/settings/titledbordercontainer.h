#pragma once

#include <QWidget>

class QLabel;
class QSpacerItem;
class QVBoxLayout;

// A full-width box with a thin grey border on the surface-container fill, its title on the
// top border near the left edge, and an optional caption under the box.
class TitledBorderContainer : public QWidget {
    Q_OBJECT
public:
    explicit TitledBorderContainer(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setCaption(const QString& caption);
    QString title() const;
    // Where the box's rows go.
    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitTitle();

    QWidget* m_box;
    QLabel* m_title;
    QLabel* m_caption;
    QVBoxLayout* m_body;
    QSpacerItem* m_titleSpace = nullptr;
};
