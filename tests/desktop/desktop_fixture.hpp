#pragma once
// Shared pieces of the window tests: recording prompts (modal boxes answered by the test), an in-memory
// data view, and helpers to wait for queued signals.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QThread>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "desktop/main_window_data.hpp"
#include "desktop/ui_prompts.hpp"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qelvora::desktop::testing {

struct PromptCall {
    std::string kind;  // information, warning, critical, about, exec_dialog, save, open
    QString title;
    QString text;
    bool on_gui_thread = true;
    QDialog* dialog = nullptr;
};

class RecordingPrompts final : public UiPrompts {
public:
    std::vector<PromptCall> calls;
    std::deque<QString> open_answers;
    std::deque<QString> save_answers;
    std::function<void()> on_critical;

    void information(QWidget*, const QString& title, const QString& text) override { add("information", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add("warning", title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override {
        add("critical", title, text);
        if (on_critical) on_critical();
    }
    void about(QWidget*, const QString& title, const QString& text) override { add("about", title, text); }
    QString open_file_name(QWidget*, const QString& filter, QString* selected_filter) override {
        add("open", QString(), filter);
        if (selected_filter) *selected_filter = filter;
        return pop(open_answers);
    }
    QString save_file_name(QWidget*, const QString& title, const QString& default_name) override {
        add("save", title, default_name);
        return pop(save_answers);
    }
    void exec_dialog(QDialog& dialog) override {
        add("exec_dialog", dialog.windowTitle(), QString());
        calls.back().dialog = &dialog;
    }

    std::vector<PromptCall> of_kind(const std::string& kind) const {
        std::vector<PromptCall> found;
        for (const auto& call : calls)
            if (call.kind == kind) found.push_back(call);
        return found;
    }
    void clear() { calls.clear(); }

private:
    void add(const char* kind, const QString& title, const QString& text) {
        calls.push_back({kind, title, text, QThread::currentThread() == qApp->thread(), nullptr});
    }
    static QString pop(std::deque<QString>& answers) {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The data view as the store would give it: counts of all rows, the first 100 rows in the preview.
class FakeData final : public MainWindowData {
public:
    std::vector<std::string> staff_headers{"医疗机构名称", "人员姓名", "学历"};
    std::vector<std::string> diagnostic_headers{"组织机构代码", "病案号"};
    std::vector<std::vector<std::optional<std::string>>> staff_rows;
    std::vector<std::vector<std::optional<std::string>>> diagnostic_rows;
    int load_count = 0;

    DataView load_data_view() override {
        ++load_count;
        DataView view;
        view.ods_diagnostic_records_count = static_cast<long long>(diagnostic_rows.size());
        view.ods_medical_staff_count = static_cast<long long>(staff_rows.size());
        view.medical_staff_preview = {staff_headers, first_100(staff_rows)};
        view.diagnostic_records_preview = {diagnostic_headers, first_100(diagnostic_rows)};
        return view;
    }
    RawCounts count_raw_rows() override {
        return {static_cast<long long>(diagnostic_rows.size()), static_cast<long long>(staff_rows.size())};
    }
    void delete_all_diagnostic_data() override { diagnostic_rows.clear(); }
    void delete_all_staff_data() override { staff_rows.clear(); }

    void add_rows(std::size_t diagnostic, std::size_t staff) {
        for (std::size_t i = 0; i < diagnostic; ++i) diagnostic_rows.push_back({"12345", "A" + std::to_string(i)});
        for (std::size_t i = 0; i < staff; ++i) staff_rows.push_back({"某医院", "人员" + std::to_string(i), "本科"});
    }

private:
    static std::vector<std::vector<std::optional<std::string>>> first_100(
        const std::vector<std::vector<std::optional<std::string>>>& rows) {
        return {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(rows.size(), 100))};
    }
};

// Processes events until the condition holds or the time is up.
inline bool wait_for(const std::function<bool()>& condition, int timeout_ms = 10000) {
    return QTest::qWaitFor(condition, timeout_ms);
}

// Settings for one test, restored to the defaults afterwards.
class ScopedSettings {
public:
    explicit ScopedSettings(const std::function<void(Settings&)>& change);
    ~ScopedSettings();
};

// Scratch folder of the desktop tests.
std::string test_tmp_dir();

}  // namespace qelvora::desktop::testing
