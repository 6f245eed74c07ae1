#pragma once
// Shows the failures that reach UncaughtHook in the critical box "错误", always on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/uncaught_hook.hpp"
#include "desktop/ui_prompts.hpp"

namespace qelvora::desktop {

class QtFailureSignals final : public QObject {
    Q_OBJECT
public:
    explicit QtFailureSignals(std::shared_ptr<UiPrompts> prompts);
    // Parent of the box; none until the window exists.
    void set_parent_widget(QWidget* parent) { parent_widget_ = parent; }

signals:
    void exception_signal(const QString& text);

public slots:
    void show_exception_box(const QString& text);

private:
    std::shared_ptr<UiPrompts> prompts_;
    QPointer<QWidget> parent_widget_;
};

// The presenter handed to UncaughtHook. On the GUI thread the box is shown at once (a start-up failure
// must be seen before the process ends); from any other thread the text travels by a queued signal.
// Must be created on the GUI thread after the application object.
class QtFailurePresenter final : public FailurePresenter {
public:
    explicit QtFailurePresenter(std::shared_ptr<UiPrompts> prompts);
    void show_exception_box(const std::string& text) override;
    QtFailureSignals& signals_object() { return *signals_; }

private:
    std::unique_ptr<QtFailureSignals> signals_;
};

}  // namespace qelvora::desktop
