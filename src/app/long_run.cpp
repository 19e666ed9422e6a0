#include "app/long_run.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

// A frame every 33 ms: smooth to the eye, and no measurable cost to a run,
// where painting the bar on every pass would take most of a queue's time.
constexpr qint64 kFrameMs = 33;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

LongRun::LongRun(std::function<void()> beforePaint) : beforePaint_(std::move(beforePaint))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LongRun::~LongRun() { QCoreApplication::instance()->removeEventFilter(this); }

bool LongRun::poll()
{
    // The first check handles what came before the run (an early Esc).
    if (!clock_.isValid() || clock_.elapsed() >= kFrameMs) {
        if (beforePaint_)
            beforePaint_();
        QCoreApplication::processEvents();
        clock_.start();
    }
    return escape_;
}

bool LongRun::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        escape_ = true;
    // A close by the window manager is input too; the program's own closes pass.
    if (event->type() == QEvent::Close && !event->spontaneous())
        return QObject::eventFilter(watched, event);
    event->ignore();
    return true;
}
