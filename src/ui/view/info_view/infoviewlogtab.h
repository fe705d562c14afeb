#pragma once

#include "infoviewtabframe.h"

class ApiCallLogModel;
class QLabel;
class QStackedLayout;
class QTableView;

// The Log tab of the information panel: the call log of the window process as a table in
// its box, or "No logs" while it is empty.
class InfoViewLogTab : public InfoViewTabFrame {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "Log";

    explicit InfoViewLogTab(QWidget* parent = nullptr);

    ApiCallLogModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

private:
    InfoViewLogTab(QWidget* content, QWidget* parent);
    void refresh();
    void rebuildTable();

    QWidget* m_content;
    QStackedLayout* m_stack;
    QLabel* m_empty;
    QTableView* m_table = nullptr;
    ApiCallLogModel* m_model;
};
