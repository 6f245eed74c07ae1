#include "desktop/ui_prompts.hpp"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace qelvora::desktop {

void QtUiPrompts::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtUiPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void QtUiPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtUiPrompts::about(QWidget* parent, const QString& title, const QString& rich_text) {
    QMessageBox::about(parent, title, rich_text);
}

QString QtUiPrompts::open_file_name(QWidget* parent, const QString& filter, QString* selected_filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter, selected_filter);
}

QString QtUiPrompts::save_file_name(QWidget* parent, const QString& title, const QString& default_name) {
    return QFileDialog::getSaveFileName(parent, title, default_name);
}

void QtUiPrompts::exec_dialog(QDialog& dialog) { dialog.exec(); }

}  // namespace qelvora::desktop
