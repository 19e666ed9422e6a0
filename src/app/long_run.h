#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

// For the lifetime of a handler's long run: the windows are painted by the
// clock (about 30 times a second, whatever the number of passes), every other
// user input is dropped, and Esc asks the run to stop at its next check.
class LongRun : public QObject {
public:
    // `beforePaint` brings what the run drew into the widgets before they paint.
    explicit LongRun(std::function<void()> beforePaint);
    ~LongRun() override;

    // The run's stop check: paints and handles pending events when a frame is
    // due, and says whether Esc was pressed.
    bool poll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> beforePaint_;
    QElapsedTimer clock_;
    bool escape_ = false;
};
