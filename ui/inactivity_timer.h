#pragma once

#include <QObject>
#include <QtGlobal>

#include <limits>
#include <memory>

class QEvent;
class QTimer;

// Watches every mouse press, key press and mouse move of the application while armed and says
// so with activity(); expired() comes when the interval passes without any. The controller
// decides the interval and what expiry means.
class InactivityTimer : public QObject {
    Q_OBJECT

public:
    // Intervals below a minute or beyond what QTimer can hold would lock at once or never.
    static constexpr qint64 MIN_MINUTES = 1;
    static constexpr qint64 MAX_MINUTES = std::numeric_limits<int>::max() / 60000;

    explicit InactivityTimer(QObject* parent = nullptr);
    ~InactivityTimer() override;

    // (Re)starts the count with minutes, brought into the range above, and watches input.
    void start(qint64 minutes);
    // Stops counting and watching.
    void stop();
    bool is_active() const;

    QTimer* timer() const { return timer_.get(); }

signals:
    void activity();
    void expired();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // No parent: it belongs to this object alone, and nothing else may stop or delete it.
    std::unique_ptr<QTimer> timer_;
    bool watching_ = false;
};
