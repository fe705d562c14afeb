/*
 * Shows a small translucent box that says what dropping the dragged entry would do. The target
 * arrives through the notifier's signal, while the Ctrl state and the pointer position have to be
 * passed in from outside. The two setters call rebuild() only on a difference, and rebuild()
 * brings the labels and the box size in line with the current state.
 */
#include "explorer/dragfeedback.h"

#include "explorer/dragtargetnotifier.h"
#include "explorer/explorerglyphs.h"
#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "explorer/droprule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kGlyphSize = 20;

} // namespace

DragFeedback::DragFeedback(DragTargetNotifier& dragTarget, FileItem item, std::optional<FileItem> initialTarget,
                           bool initialCtrl, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput),
      m_item(std::move(item)),
      m_dragTarget(std::move(initialTarget)),
      m_isControlKeyPressed(initialCtrl),
      m_operationGlyph(new QLabel(this)),
      m_operationText(new QLabel(this)),
      m_folderGlyph(new QLabel(this)),
      m_targetText(new QLabel(this))
{
    setObjectName(QStringLiteral("dragFeedback"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The box must not take the focus from the window in which the drag is going on.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_operationText->setObjectName(QStringLiteral("dragFeedbackOperation"));
    m_targetText->setObjectName(QStringLiteral("dragFeedbackTarget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(m_operationGlyph);
    row->addWidget(m_operationText);
    row->addWidget(m_folderGlyph);
    row->addWidget(m_targetText);
    QFont font(AppTheme::current().fontFamily);
    font.setPointSize(16);
    for (QLabel* label : {m_operationText, m_targetText}) {
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    DragTargetNotifier* target = &dragTarget;
    // With `this` as context, the connection ends when either object is destroyed, so the lambda
    // does not outlive the box or the notifier.
    connect(target, &DragTargetNotifier::changed, this, [this, target] { setDragTarget(target->state()); });
    rebuild();
}

DragFeedback::~DragFeedback() = default;

// Falls back step by step: with no display name and an empty name, a target whose remote is
// "work:" is shown as "work:". Without a remote either, the result is empty.
QString DragFeedback::targetName(const FileItem& target)
{
    QString name = target.displayName().value_or(QString());
    if (name.isEmpty())
        name = target.name;
    if (name.isEmpty())
        name = target.remote().value_or(target.name);
    return name;
}

// False also when there is no target, so it means a copy only while a target is set.
bool DragFeedback::isMove() const
{
    return m_dragTarget && droprule::isMove(m_item.remote(), m_dragTarget->remote(), m_isControlKeyPressed);
}

// Without a target the second label is merely hidden and may still hold the last target's name, so
// it is left out.
QString DragFeedback::text() const
{
    if (!m_dragTarget)
        return m_operationText->text();
    return m_operationText->text() + u' ' + m_targetText->text();
}

void DragFeedback::setDragTarget(std::optional<FileItem> target)
{
    // Two absent targets are the same, and one absent target makes a difference; the members are
    // read only when both are present. This must be settled before `target` is moved from.
    const bool same = target.has_value() == m_dragTarget.has_value()
        && (!target || (target->remote() == m_dragTarget->remote() && target->path() == m_dragTarget->path()
                        && target->name == m_dragTarget->name));
    m_dragTarget = std::move(target);
    if (!same)
        rebuild();
}

void DragFeedback::setControlKeyPressed(bool pressed)
{
    // Drag events repeat the same state many times, and only a change is worth a rebuild.
    if (pressed == m_isControlKeyPressed)
        return;
    m_isControlKeyPressed = pressed;
    rebuild();
}

void DragFeedback::followPointer(const QPoint& globalPos)
{
    // Offset from the pointer so the box is never what lies under the drag's hot spot.
    move(globalPos + QPoint(16, 16));
}

void DragFeedback::rebuild()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    if (!m_dragTarget) {
        m_operationGlyph->setPixmap(explorerglyphs::shapePixmap(explorerglyphs::Shape::error, Qt::red, kGlyphSize));
        m_operationText->setText(l10n.cannotDropHere());
        m_folderGlyph->hide();
        m_targetText->hide();
    } else {
        const bool move = isMove();
        m_operationGlyph->setPixmap(explorerglyphs::shapePixmap(
            move ? explorerglyphs::Shape::forwardArrow : explorerglyphs::Shape::plus, Qt::black, kGlyphSize));
        m_operationText->setText(move ? l10n.moveTo() : l10n.copyTo());
        m_folderGlyph->setPixmap(
            explorerglyphs::glyphPixmap(filetypes::Glyph::folder, QColor(filetypes::kFolderColor), kGlyphSize));
        m_targetText->setText(targetName(*m_dragTarget));
        m_folderGlyph->show();
        m_targetText->show();
    }
    // The texts differ in length and two labels may just have been hidden or shown, so the box is
    // fitted to them again.
    adjustSize();
    update();
}

void DragFeedback::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor box = AppTheme::current().isDark() ? QColor(0x42, 0x42, 0x42) : QColor(0xE0, 0xE0, 0xE0);
    box.setAlpha(200);
    QPainterPath path;
    // The corners outside this path stay see-through thanks to the translucent background set in
    // the constructor.
    path.addRoundedRect(rect(), 10, 10);
    painter.fillPath(path, box);
}
