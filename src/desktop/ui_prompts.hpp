#pragma once
// Every modal box and file dialog of the window goes through this interface, so that the window's
// behaviour can be driven without a person at the screen.
#include <QString>

class QDialog;
class QWidget;

namespace qelvora::desktop {

class UiPrompts {
public:
    virtual ~UiPrompts() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void about(QWidget* parent, const QString& title, const QString& rich_text) = 0;
    // The chosen path, or an empty text when cancelled; selected_filter receives the filter chosen.
    virtual QString open_file_name(QWidget* parent, const QString& filter, QString* selected_filter) = 0;
    // The chosen path, or an empty text when cancelled.
    virtual QString save_file_name(QWidget* parent, const QString& title, const QString& default_name) = 0;
    // Shows a result dialog modally and returns when it is closed.
    virtual void exec_dialog(QDialog& dialog) = 0;
};

// The real boxes and dialogs of Qt.
class QtUiPrompts final : public UiPrompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    void about(QWidget* parent, const QString& title, const QString& rich_text) override;
    QString open_file_name(QWidget* parent, const QString& filter, QString* selected_filter) override;
    QString save_file_name(QWidget* parent, const QString& title, const QString& default_name) override;
    void exec_dialog(QDialog& dialog) override;
};

}  // namespace qelvora::desktop
