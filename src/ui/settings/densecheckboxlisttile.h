#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

// A dense settings row: the check box leading, the title in large body text and the subtitle
// under it in caption style. Only the user's changes reach the callback.
class DenseCheckboxListTile : public QWidget {
    Q_OBJECT
public:
    explicit DenseCheckboxListTile(std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    // Shows `value` without reporting it as a change.
    void setValue(bool value);
    bool value() const;
    QCheckBox* checkBox() const { return m_box; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_title;
    QLabel* m_subtitle;
    std::function<void(bool)> m_onChanged;
};
