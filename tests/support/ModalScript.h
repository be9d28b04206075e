#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

// Plays a script on the modal windows a test makes appear: the n-th modal
// window shown gets the n-th step, run from inside its own event loop. A
// window beyond the script is rejected, so that a test never hangs on it.
class TModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget*)>;

    explicit TModalScript(std::vector<Step> steps = {}) : m_steps(std::move(steps))
    {
        qApp->installEventFilter(this);
    }

    void Add(Step step) { m_steps.push_back(std::move(step)); }

    // Titles of the modal windows shown so far, in order.
    QStringList shown;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Show && w && w->isWindow() && w->isModal()) {
            shown << w->windowTitle();
            const size_t n = size_t(shown.size()) - 1;
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, this, [this, n, target] {
                if (!target)
                    return;
                if (n < m_steps.size())
                    m_steps[n](target);
                else if (auto* d = qobject_cast<QDialog*>(target.data()))
                    d->reject();
                else
                    target->close();
            });
        }
        return false;
    }

private:
    std::vector<Step> m_steps;
};
