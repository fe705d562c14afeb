/*
 * Shows the topics fetched from a forum as a list sorted by votes, and fetches each topic's text
 * once its row comes into view. The constructor builds the pages of a stacked layout, and
 * _buildContent picks one from m_loading, m_error and m_features, in that order. _loadFeatures
 * fills these and rebuilds the rows. Scrolling, resizing and showing lead through
 * _scheduleVisibleCheck to _updateVisibleItems, which starts _loadTopicBody for rows in view. Both
 * loading coroutines hold a QPointer to the tab and test it after waiting, before they touch a
 * member again.
 */
#include "info/infoviewfeaturestab.h"

#include "util/detachedtask.h"

#include "kit/apptheme.h"
#include "telemetry/forumdataexception.h"
#include "kit/snackbar.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace std::chrono_literals;

namespace {
// Dynamic property that marks a label as clickable: buildTile sets it on the title, and
// eventFilter reads it back to learn what to open.
const char* const kUrlProperty = "featureUrl";
// _loadFeatures leaves out topics whose title starts with this character, leading spaces ignored.
const QString kPushpin = QStringLiteral("\U0001F4CC");

// QLabel by default guesses whether a text is rich text, so a title with markup in it would be
// rendered. The fixed format shows it literally.
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QWidget* infoStat(const QString& iconPath, int count, const QString& tooltip)
{
    auto* stat = new QWidget;
    auto* row = new QHBoxLayout(stat);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(QIcon(iconPath).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(plainLabel(QString::number(count)));
    stat->setToolTip(tooltip);
    stat->setToolTipDuration(-1);
    return stat;
}
} // namespace

InfoViewFeaturesTab::InfoViewFeaturesTab(std::shared_ptr<ReplyBudget> replyBudget, std::function<QString()> forumUrl,
                                         QWidget* parent)
    : QWidget(parent), m_forum(std::move(forumUrl), std::move(replyBudget))
{
    setObjectName(QStringLiteral("infoViewFeaturesTab"));
    // The default opener. setUrlOpener can replace it, and a false result makes _openFeatureUrl
    // show a message.
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_stack = new QStackedLayout(this);

    m_progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("featuresProgress"));
    // A range of 0 to 0 turns the bar into a moving busy indicator, as no progress figure is
    // known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    progressLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->addStretch(1);
    m_errorLabel = plainLabel(QString());
    m_errorLabel->setObjectName(QStringLiteral("featuresError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addSpacing(12);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("featuresRetry"));
    errorLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorPage);
    connect(m_retry, &QPushButton::clicked, this,
            [this] { runDetached(_loadFeatures(), QStringLiteral("Loading the upcoming features")); });

    m_emptyLabel = plainLabel(QStringLiteral("No upcoming features have been posted yet."));
    m_emptyLabel->setObjectName(QStringLiteral("featuresEmpty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_emptyLabel);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("featuresList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    // Both signals are needed: the value changes when the user scrolls, while the range also
    // changes when rows grow or shrink with the position unmoved.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _scheduleVisibleCheck(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _scheduleVisibleCheck(); });
    m_scroll->viewport()->installEventFilter(this);

    // Has to follow the creation of the pages, since _buildContent uses them. m_loading starts as
    // true, so this shows the progress page.
    _buildContent();
    runDetached(_loadFeatures(), QStringLiteral("Loading the upcoming features"));
}

// Serves two sorts of watched objects: the list's viewport, whose resize or show can reveal rows,
// and the title labels, which have no click signal of their own. An object without the url
// property yields an invalid QVariant, so its mouse releases pass on to the base class.
bool InfoViewFeaturesTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _scheduleVisibleCheck();
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant url = watched->property(kUrlProperty);
        if (url.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _openFeatureUrl(url.toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the list as a whole once the reply is there. On failure m_features keeps what it had,
// but the error text takes precedence in _buildContent.
QCoro::Task<void> InfoViewFeaturesTab::_loadFeatures()
{
    QPointer<InfoViewFeaturesTab> self(this);
    m_loading = true;
    m_error.clear();
    _buildContent();
    // Held in a local, because a catch block may run after the tab is gone. It is moved to m_error
    // only after the check of self below.
    QString failure;
    try {
        auto fetch = m_forum.fetchFeatureTopics();
        const QList<ForumTopicSummary> topics = co_await std::move(fetch);
        if (!self)
            co_return;
        QList<UpcomingFeature> features;
        QHash<int, QString> excerpts;
        for (const ForumTopicSummary& topic : topics) {
            if (topic.title.trimmed().startsWith(kPushpin))
                continue;
            // Kept aside for _loadTopicBody, which shows the excerpt when fetching the full text
            // fails.
            excerpts.insert(topic.id, topic.excerpt);
            features.append(UpcomingFeature{.id = topic.id,
                                            .title = topic.title,
                                            .body = QString(),
                                            .votes = topic.voteCount,
                                            .replies = topic.replyCount,
                                            .url = topic.url,
                                            .bodyLoaded = false});
        }
        // Stable, so topics with equal votes keep the order they came in: votes 3, 7, 3 become 7,
        // then the first 3, then the second.
        std::stable_sort(features.begin(), features.end(),
                         [](const UpcomingFeature& a, const UpcomingFeature& b) { return a.votes > b.votes; });
        m_rows.clear();
        // Forgetting the earlier requests lets the rows of the new list fetch their texts again.
        m_requested.clear();
        m_excerpts = std::move(excerpts);
        m_features = std::move(features);
        // Must be cleared before _buildContent, which would otherwise stay on the progress page.
        m_loading = false;
        _buildContent();
        _scheduleVisibleCheck();
        co_return;
    } catch (const ForumDataException& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_error = failure;
    m_loading = false;
    _buildContent();
}

// Merges a burst of scroll and resize signals into one check, run from the event loop. The flag is
// cleared before the check, so a change made during it can schedule the next one.
void InfoViewFeaturesTab::_scheduleVisibleCheck()
{
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_checkScheduled = false;
        _updateVisibleItems();
    });
}

// Compares each row with the viewport in viewport coordinates; touching an edge counts as visible.
// In a viewport 300 high, a row with top -40 and height 60 ends at 20 and is loaded, while one
// starting at 301 is not.
void InfoViewFeaturesTab::_updateVisibleItems()
{
    if (m_features.isEmpty() || !m_list)
        return;
    QWidget* viewport = m_scroll->viewport();
    const int bandTop = 0;
    const int bandBottom = viewport->height();
    for (const UpcomingFeature& feature : std::as_const(m_features)) {
        // m_requested also holds topics whose fetch failed, so scrolling does not ask for them
        // again until the list is reloaded.
        if (m_requested.contains(feature.id) || feature.bodyLoaded)
            continue;
        const QPointer<QWidget> row = m_rows.value(feature.id);
        // A row of no height at the top would pass the test below, so rows without an area are
        // skipped.
        if (!row || row->geometry().isEmpty())
            continue;
        const int top = row->mapTo(viewport, QPoint(0, 0)).y();
        const int bottom = top + row->height();
        if (bottom >= bandTop && top <= bandBottom)
            runDetached(_loadTopicBody(feature.id), QStringLiteral("Loading an upcoming feature's text"));
    }
}

QCoro::Task<void> InfoViewFeaturesTab::_loadTopicBody(int topicId)
{
    QPointer<InfoViewFeaturesTab> self(this);
    if (m_requested.contains(topicId))
        co_return;
    // Marked before the wait, so that checks made while the fetch is running do not start a second
    // one.
    m_requested.insert(topicId);
    bool failed = false;
    std::optional<QString> body;
    try {
        auto fetch = m_forum.fetchTopicBody(topicId);
        body = co_await std::move(fetch);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    QString text;
    if (failed)
        text = m_excerpts.value(topicId);
    else if (body)
        text = *body;
    if (text.isEmpty())
        co_return;
    // Looked up by id after the wait, because the list may have been replaced meanwhile; a topic
    // no longer in it is passed over.
    for (const UpcomingFeature& feature : std::as_const(m_features)) {
        if (feature.id == topicId) {
            replaceFeature(feature.copyWith(text));
            // replaceFeature assigns a new list to m_features, so the loop must not go on over the
            // old one.
            break;
        }
    }
}

// Swaps in the changed entry and updates its body label in place. The rows are not rebuilt.
void InfoViewFeaturesTab::replaceFeature(const UpcomingFeature& feature)
{
    QList<UpcomingFeature> features = m_features;
    for (UpcomingFeature& entry : features) {
        if (entry.id == feature.id)
            entry = feature;
    }
    m_features = std::move(features);
    if (const QPointer<QLabel> label = m_bodies.value(feature.id))
        label->setText(feature.truncatedBody());
}

// The tests run left to right, so the opener is called only when it is set and the url is valid.
void InfoViewFeaturesTab::_openFeatureUrl(const QString& url)
{
    const QUrl target(url);
    if (!target.isValid() || !m_openUrl || !m_openUrl(target))
        SnackBar::showMessage(this, QStringLiteral("Could not open the feature details."), 4s);
}

void InfoViewFeaturesTab::_buildContent()
{
    const AppTheme& theme = AppTheme::current();
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.error.name()));
    if (m_loading) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    if (!m_error.isEmpty()) {
        m_errorLabel->setText(m_error);
        m_stack->setCurrentWidget(m_errorPage);
        return;
    }
    if (m_features.isEmpty()) {
        m_stack->setCurrentWidget(m_emptyLabel);
        return;
    }
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("featuresRows"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Emptied first, as buildTile enters each new row and body label here under its topic id.
    m_rows.clear();
    m_bodies.clear();
    for (qsizetype i = 0; i < m_features.size(); ++i) {
        // A divider precedes each row but the first: three features get two dividers.
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(theme.divider.name()));
            column->addWidget(divider);
        }
        column->addWidget(buildTile(m_features.at(i)));
    }
    column->addStretch(1);
    // The scroll area deletes its previous widget here, and the old rows with it, so m_list is
    // pointed at the new one straight away.
    m_scroll->setWidget(list);
    m_list = list;
    m_stack->setCurrentWidget(m_scroll);
}

QWidget* InfoViewFeaturesTab::buildTile(const UpcomingFeature& feature)
{
    const AppTheme& theme = AppTheme::current();
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("featureRow%1").arg(feature.id));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(16);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* title = plainLabel(feature.title);
    title->setObjectName(QStringLiteral("featureTitle"));
    title->setWordWrap(true);
    title->setCursor(Qt::PointingHandCursor);
    title->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(theme.primary.name()));
    title->setProperty(kUrlProperty, feature.url);
    // Sends the label's mouse events to eventFilter, which finds the url in the property set
    // above.
    title->installEventFilter(this);
    text->addWidget(title);
    auto* body = plainLabel(feature.bodyLoaded ? feature.truncatedBody() : QStringLiteral("Loading description..."));
    body->setObjectName(QStringLiteral("featureBody"));
    body->setWordWrap(true);
    text->addWidget(body);
    // The stretch gives spare width to the text, so the counts stay at the right edge.
    row->addLayout(text, 1);

    row->addWidget(infoStat(QStringLiteral(":/icons/info_view/arrow_upward.svg"), feature.votes, QStringLiteral("Votes")));
    row->addWidget(infoStat(QStringLiteral(":/icons/info_view/chat_bubble.svg"), feature.replies, QStringLiteral("Replies")));

    m_rows.insert(feature.id, tile);
    m_bodies.insert(feature.id, body);
    return tile;
}
